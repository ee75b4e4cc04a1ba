#include "app/folder_search_app.h"

int main(int argc, char** argv)
{
    return TarnvaleMain(argc, argv);
}
