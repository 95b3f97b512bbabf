#include "control/ProgressFile.h"

std::string UpdaterNameFromProgress(const std::string& content)
{
    const auto firstEnd = content.find('\n');
    if (firstEnd == std::string::npos) return std::string();
    const auto start = firstEnd + 1;
    const auto end = content.find('\n', start);
    std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto slash = line.rfind('\\');
    return slash == std::string::npos ? line : line.substr(slash + 1);
}

std::string ReadProgressStart(std::FILE* file)
{
    std::string content;
    int lineEnds = 0;
    std::size_t lineLength = 0;
    int c;
    while (lineEnds < 2 && (c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            content += '\n';
            ++lineEnds;
            lineLength = 0;
        } else if (lineLength++ < kMaxProgressLineBytes) {
            content += static_cast<char>(c);
        }
    }
    return content;
}
