// The progress file in the working folder, replaced whole for every record:
// the record goes to a temporary file first, which is then renamed over it.
#pragma once

#include "loader_common/progress_publisher.h"

namespace loader {

class ProgressFile final : public ProgressSink {
 public:
  bool Publish(const progress::ProgressRecord& record) override;
};

}  // namespace loader
