/*
 * Answers the IO calls with empty bodies: outputs change nothing and every input reads as not
 * triggered.
 */
#include "inspection/ControlPort.h"

ControlPort::ControlPort(QObject* parent) : QObject(parent) {}
void ControlPort::InitIOThread() {}
void ControlPort::IOSetOut(int, int) {}
void ControlPort::IOFlashOut() {}
bool ControlPort::IOInTrigger(int) { return false; }
void ControlPort::updateThreadProtectTiming() {}
