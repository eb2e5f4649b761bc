// itl_api_writer_gate.cpp: the writers' gate of the API frame (see
// itl_api_frame.hpp, "Writers"). Apart from the frame's handlers, which
// the thesaurus library builds in too: the gate asks the index.
#include "itl_api_frame.hpp"
#include "itl_index.hpp"

void itlApiCheckWriter(ItlClIndex const& index) {
  index.getWriterLock().refuseInherited(index.getLocation());
}
