// itl_cp_converter.cpp: code-page converter objects.
//
// A source in host-order UCS-2 (1200, 13488, 17584, 61955, 65501) is read
// as documents are: byte-order marks at its start choose the byte order
// (FE FF big-endian, FF FE little-endian) and are not converted. Each
// call stands alone: its own marks decide, and without one the source is
// in host order.
#include "itl_cp_converter.hpp"

#include <new>

#include "cos_ccsid.hpp"
#include "cos_converter.hpp"
#include "cos_memmgr.hpp"
#include "itl_cos_interface.hpp"
#include "itl_managed_object.hpp"

ItlClCpConverter::ItlClCpConverter(ItlClErrorInfo& errorInfo)
    : iv_rclErrorInfo(errorInfo), iv_pclConverter(nullptr), iv_usSource(0) {}

ItlClCpConverter::~ItlClCpConverter() { itlDeleteObject(iv_pclConverter); }

bool ItlClCpConverter::init(uint16_t source, uint16_t target) {
  CosClCodePage2CodePageConverter* made =
      itlNewObject<CosClCodePage2CodePageConverter>(CosClCCSID(source),
                                                    CosClCCSID(target));
  if (!made->isSupported()) {
    itlDeleteObject(made);
    return false;
  }
  iv_pclConverter = made;
  iv_usSource = source;
  return true;
}

uint32_t ItlClCpConverter::convert(char* target, uint32_t capacity,
                                   char const* source,
                                   uint32_t sourceSize) const {
  CosClCCSID readAs;
  unsigned int marks = CosClCCSID::skipUCS2Marks(CosClCCSID(iv_usSource),
                                                 source, sourceSize, readAs);
  // The to-UCS-2 side follows the marks; it is re-made only when the
  // order changes from one call to the next.
  if (readAs.getCCSID() != iv_pclConverter->getSourceCCSID().getCCSID())
    iv_pclConverter->initNewCodePage2Unicode(readAs);
  return iv_pclConverter->convertBytes(target, capacity, source + marks,
                                       sourceSize - marks);
}

int ItlClCpConverter::conversionError() const {
  _CosStError const& error = iv_pclConverter->getError();
  if (!error.isError()) return 0;
  return ItlClCosInterface::getItlReasonCodeForCosError(error);
}
