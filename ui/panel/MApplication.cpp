#include "ui/panel/MApplication.h"

MApplication* MApplication::_instance = nullptr;

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    watch_.tscArmed = false;
}

MApplication::~MApplication()
{
    if (_instance == this)
        _instance = nullptr;
}

bool MApplication::notify(QObject* receiver, QEvent* event)
{
    if (watch_.inspect(receiver, event))
        return true;
    return QApplication::notify(receiver, event);
}

void MApplication::manualStopTscTimeup()
{
    watch_.manualStopTscTimeup();
}
