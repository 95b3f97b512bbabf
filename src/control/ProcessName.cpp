#include "control/ProcessName.h"

#include <cctype>

std::string UpperName(const std::string& name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool ProcessNamesEqual(const std::string& a, const std::string& b) {
    return UpperName(a) == UpperName(b);
}

std::string PathFileName(const std::string& path) {
    const auto pos = path.rfind('\\');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string PathParent(const std::string& path) {
    const auto pos = path.rfind('\\');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

bool IsAnotherCopyInSession(const std::vector<SessionProcess>& processes, const std::string& exeName,
                            SessionId mySession) {
    const std::string wanted = UpperName(exeName);
    int count = 0;
    for (const SessionProcess& p : processes) {
        if (p.sessionKnown && p.session == mySession && UpperName(p.exeName) == wanted) ++count;
    }
    return count > 1;
}
