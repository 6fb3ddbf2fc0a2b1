#include "CameraCore/stream/CameraThread.h"

CameraThread::CameraThread(QObject* v) : QThread(v), view(v) {}

void CameraThread::run() {}
