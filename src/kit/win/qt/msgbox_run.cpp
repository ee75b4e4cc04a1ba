// The program shows its message boxes. Nothing else may live in this file (a test program
// replaces all of it).
#include <QMessageBox>

#include "kit/win/msgbox.h"

int AfxRunMessageBox(const CMessageBoxSeen& box)
{
    return AfxResultOfMessageBox(box.pBox->exec());
}
