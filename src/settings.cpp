// The build settings: where the project's download server is, which
// platform's release the self-update installs and where, whether it may,
// and the network limits.
#include "cli/cli.hpp"
#include "platform/download.hpp"

namespace velmor {

const char* const download_server = VELMOR_DOWNLOAD_SERVER;
const char* const platform_name = VELMOR_PLATFORM;
const char* const install_dir = VELMOR_INSTALL_DIR;
const bool self_update = VELMOR_SELF_UPDATE;
const int net_timeout = VELMOR_NET_TIMEOUT;
const int net_deadline = VELMOR_NET_DEADLINE;
const std::uint64_t max_download = VELMOR_MAX_DOWNLOAD;

}  // namespace velmor
