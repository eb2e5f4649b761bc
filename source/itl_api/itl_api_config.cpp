// itl_api_config.cpp: the exported index configuration functions.
#include "itl_api_config.h"
#include "itl_api_frame.hpp"
#include "itl_index_commit.hpp"
#include "itl_index_config.hpp"
#include "itl_index_location.hpp"
#include "itl_index_reading.hpp"
#include "itl_index_name_folder.hpp"
#include "itl_index_writer_lock.hpp"

ItlEnReturnCode itlConfigFileMigrateR1R3(char const* indexName,
                                         char const* indexDirectory,
                                         ItlTyErrorInfoHandle handle) {
  ItlClApiTrace trace(ITL_API_POS("itl_api_config"));
  if (handle == nullptr) return ItlEnReturnCode_Error_Handle;
  ItlClErrorInfo& errorInfo = *itlApiErrorInfo(handle);
  itlApiReset(errorInfo);
  if (indexName == nullptr || indexDirectory == nullptr)
    return itlApiCheckFailed(errorInfo, ITL_API_POS("itl_api_config"),
                             ItlEnReasonCode_Invalid_argument);
  return itlApiGuarded(errorInfo, ITL_API_POS("itl_api_config"), [&] {
    // An empty working location: the migration works in place.
    ItlClIndexLocation location(indexName, indexDirectory, "");
    ItlClIndexConfig config(location, errorInfo);
    config.loadR1();
    // The index's one writer while the file is written (15 while another
    // holds it).
    ItlClIndexWriterLock lock;
    ItlClIndexWriterHold hold(&lock, location);
    // Never written through a caller's link or into a FIFO (101).
    itlRefuseIndexFileInTheWay(indexDirectory, indexName, false);
    {
      // The reading the index's files were made in, told by what they hold
      // (the first release recorded none), with the files of one commit.
      ItlClIndexCommitLock files(indexDirectory, indexName, false, false);
      config.setDecidedReading(itlSettleReading(
          location, config.getRecordedReading(),
          config.getFileName().getAsCString()));
    }
    config.writeAsR3File();
  });
}
