#include "online/client.h"

#include "platform/log.h"

namespace tw::client {
void clientRegisterDeviceId() { platform::log("clientRegisterDeviceId is not available"); }
}  // namespace tw::client
