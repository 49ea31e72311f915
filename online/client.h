#pragma once
// Network client: game-server requests and the publish / subscribe socket.
namespace tw::client {
void clientRegisterDeviceId();
}  // namespace tw::client
