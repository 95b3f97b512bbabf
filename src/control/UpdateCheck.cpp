#include "control/UpdateCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "control/ProcessWalk.h"
#include "control/ProgressFile.h"
#include "control/SystemQueries.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

bool CheckInterruptedUpdate()
{
    const std::string path = GetHomePath() + "\\installation-progress.txt";
    if (!FileExists(path)) return false;
    std::string content;
    {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
        if (!file) return true;
        // Only the first two lines are used; the rest of the file is not read.
        content = ReadProgressStart(file.get());
    }
    if (IsProcessRunning(UpdaterNameFromProgress(content), 1)) std::exit(0);
    return false;
}
