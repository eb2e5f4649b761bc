// itl_index_tl_port.cpp: the text layer's port of an index.
#include "itl_index_tl_port.hpp"

#include "itl_index.hpp"
#include "itl_index_config.hpp"
#include "itl_name_maps.hpp"

// Holds a reference to the index, so the index must outlive this port; the base gets the index's
// kernel interface.
ItlClIndexTlPort::ItlClIndexTlPort(ItlClIndex& index)
    : ItlClKernelInterfacePortABase(index.getKernelInterface()),
      iv_rclIndex(index) {}

// Reads the setting from the index's configuration at each call and widens it to int32_t for the
// text layer.
int32_t ItlClIndexTlPort::getUnicodeNormalization() const {
  return static_cast<int32_t>(
      iv_rclIndex.getConfig().getUnicodeNormalization());
}

// Like the other getters, reads the configuration anew on each call rather than keeping a copy.
bool ItlClIndexTlPort::getUmlautNormalization() const {
  return iv_rclIndex.getConfig().getUmlautNormalization();
}

bool ItlClIndexTlPort::getAccentRemoval() const {
  return iv_rclIndex.getConfig().getAccentRemoval();
}

uint8_t ItlClIndexTlPort::getCharacterReading() const {
  return iv_rclIndex.getConfig().getCharacterReading();
}

ItlClContext& ItlClIndexTlPort::getContext() {
  return iv_rclIndex.getContext();
}

// Forwards to the index's field name map, which fills the number and isNew out-parameters.
void ItlClIndexTlPort::assignFieldNameToNumber(char const* name,
                                               unsigned short& number,
                                               bool& isNew) {
  iv_rclIndex.getFieldNameMap().assignFieldNameToNumber(name, number, isNew);
}

// Same as for fields, but the attribute map also receives the type.
void ItlClIndexTlPort::assignAttributeNameToNumber(char const* name,
                                                   ItlEnAttributeType type,
                                                   unsigned short& number,
                                                   bool& isNew) {
  iv_rclIndex.getAttributeNameMap().assignAttributeNameToNumber(name, type,
                                                                number, isNew);
}
