// Which client.conf texts name a server of their own: those runs keep PulseAudio's
// client, the others point it at nothing.
#include "audio/pulse_client.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

struct ConfCase {
  std::string Text;
  bool Names;
};

class ClientConf : public ::testing::TestWithParam<ConfCase> {};

TEST_P(ClientConf, NamesADefaultServer) {
  EXPECT_EQ(NamesDefaultServer(GetParam().Text), GetParam().Names) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClientConf,
    ::testing::Values(ConfCase{"default-server = tcp:sound.local\n", true},
                      ConfCase{"; comment\n  default-server=unix:/run/user/1/pulse/native", true},
                      ConfCase{"autospawn = no\r\ndefault-server = x\r\n", true},
                      ConfCase{"; default-server = tcp:sound.local\n", false},
                      ConfCase{"# default-server = tcp:sound.local\n", false},
                      ConfCase{"default-server =\n", false},
                      ConfCase{"default-server = \r\n", false},
                      ConfCase{"default-sink = speakers\n", false},
                      ConfCase{"default-servers = x\n", false}, ConfCase{"", false}));

}  // namespace
}  // namespace host
