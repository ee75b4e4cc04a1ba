#include "app/command_line.h"
#include "app/folder_search_app.h"

int main(int argc, char** argv)
{
    // Asked only for its help or its version, the program opens no window (and starts no walk).
    if (const std::optional<int> nStatus = AnswerInformationOption(argc, argv)) return *nStatus;
    return TarnvaleMain(argc, argv);
}
