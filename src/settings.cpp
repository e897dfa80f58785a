// The build settings: where the project's download server is and which
// platform's release the self-update installs.
#include "cli/cli.hpp"
#include "pkg/pkg.hpp"

namespace velmor {

const char* const download_server = VELMOR_DOWNLOAD_SERVER;
const char* const platform_name = VELMOR_PLATFORM;

}  // namespace velmor
