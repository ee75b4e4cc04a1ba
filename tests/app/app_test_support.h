// Running the whole program in the test's process.
#pragma once

#include <QtTest>

#include <functional>
#include <string>
#include <vector>

#include "../ui/ui_test_support.h"
#include "app/folder_search_app.h"

namespace app_test {

// Runs the program through TarnvaleMain, as started from the desktop with the given arguments,
// with fnBefore run just before it starts. fn drives its main window once it is up and leaves it
// closed; should it leave the window open (a failed check), Escape closes it. Returns
// TarnvaleMain's result.
inline int RunProgramWithArguments(std::vector<std::string> args, const std::function<void()>& fnBefore,
                                   const std::function<void(QWidget* pMain)>& fn)
{
    QTimer::singleShot(0, [&] {
        QWidget* pMain = ui_test::NextModal(nullptr);
        QVERIFY(pMain != nullptr);
        fn(pMain);
        if (pMain->isVisible()) QTest::keyClick(pMain, Qt::Key_Escape);
    });
    args.insert(args.begin(), "tarnvale");
    std::vector<char*> argv;
    for (std::string& strArg : args) argv.push_back(strArg.data());
    argv.push_back(nullptr);
    fnBefore();
    return TarnvaleMain(static_cast<int>(args.size()), argv.data());
}

inline int RunProgramWith(const std::function<void()>& fnBefore, const std::function<void(QWidget* pMain)>& fn)
{
    return RunProgramWithArguments({}, fnBefore, fn);
}

inline int RunProgram(const std::function<void(QWidget* pMain)>& fn)
{
    return RunProgramWith([] {}, fn);
}

}  // namespace app_test
