#include "support/MVTestPrivateBus.h"

#include <filesystem>

#include "support/MVTestSupport.h"

namespace MVTest {

std::vector<std::string> privateSessionBusCommand(const std::vector<std::string>& command)
{
    // A folder per call: the socket's folder and the configuration go with the process.
    const std::filesystem::path folder = makeTemporaryDirectory("morvane-session-bus");
    const std::filesystem::path configuration = folder / "session.conf";
    // Unlike the system's session.conf: no <standard_session_servicedirs/>, no <servicedir>, no
    // <includedir>, so a name is owned only by the program that asks for it.
    std::string text = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=FOLDER</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    text.replace(text.find("FOLDER"), 6, folder.string());
    writeFileText(configuration, text);
    std::vector<std::string> result{"dbus-run-session", "--config-file=" + configuration.string(), "--"};
    result.insert(result.end(), command.begin(), command.end());
    return result;
}

} // namespace MVTest
