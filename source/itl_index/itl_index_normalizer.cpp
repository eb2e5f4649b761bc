// itl_index_normalizer.cpp: the normaliser of an index's configuration.
#include "itl_index_normalizer.hpp"

#include "itl_index_config.hpp"
#include "itl_normalization.hpp"

// Builds the normaliser from the configuration's Unicode normalisation, umlaut normalisation,
// accent removal and character reading, with the given CCSID and language; the result is whatever
// ItlClNormalization::createNormalizer returns.
ItlClNormalization* itlCreateNormalizer(ItlClIndexConfig const& config,
                                        CosClCCSID const& ccsid,
                                        CosClLanguage const& language) {
  return ItlClNormalization::createNormalizer(
      config.getUnicodeNormalization(), config.getUmlautNormalization(),
      config.getAccentRemoval(), ccsid, language,
      config.getCharacterReading());
}

// The same settings, with `current` also handed to createNormalizer after the language; what it
// does with that normaliser is decided there.
ItlClNormalization* itlCreateNormalizer(ItlClIndexConfig const& config,
                                        CosClCCSID const& ccsid,
                                        CosClLanguage const& language,
                                        ItlClNormalization* current) {
  return ItlClNormalization::createNormalizer(
      config.getUnicodeNormalization(), config.getUmlautNormalization(),
      config.getAccentRemoval(), ccsid, language, current,
      config.getCharacterReading());
}
