#pragma once
// The IO board's serial line and the panel's own devices: the 6-byte command
// frame and its checksum, the backlight switch, the status lamps and the two
// process-exit functions.
//
// The serial port object is created, opened and used only on the IO thread
// (the only caller of ComSend/ComReceive): it has no event loop, so the port is
// driven with waitForReadyRead/waitForBytesWritten and never gets notifiers on
// the GUI thread. ComInit, on the GUI thread, only keeps the configuration.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

class QSerialPort;

// The IO board's port. Created by the first ComSend/ComReceive on the IO
// thread and kept until the process ends (or ComClose).
extern QSerialPort* gpCom;

constexpr int kComBaudRate = 115200;
constexpr unsigned char kFrameHead = 0x5F;
constexpr unsigned char kFrameTail = 0xF5;
constexpr int kCommandFrameSize = 6;

// Sum of the first len bytes modulo 256; 0 when len is 0.
unsigned char calcLRC(const unsigned char* data, unsigned short len);

// The 6-byte command frame: 0x5F, command, value low byte, value high byte,
// calcLRC of those four, 0xF5. Only the low 8 bits of command and the low 16
// bits of value are sent.
QByteArray ComFrame(int command, int value);

// Keeps the port configuration: the full path in MOLDMONITOR_SERIAL_DEVICE, else
// on the panel (MOLDMONITOR_PANEL=1) "/dev/ttyS%1" with %1 = gisCOM; in sandbox
// mode without the variable there is no port (said once in the log) and every
// send and read does nothing. 115200 baud, 8N1, no flow control.
// GUI thread. Opens nothing. Called before the IO thread starts, and again while
// it runs when the full parameters name another port than the early link used:
// the name is handed over under a lock, and the IO thread moves to the new port
// on its next send or read.
void ComInit();
// The device ComInit chose (any thread).
QString ComPortName();
// Whether ComInit chose a device (false in sandbox mode without one; any thread).
bool ComConfigured();
// Whether the port is open now (any thread). A port that cannot be opened (a
// missing device, one held by another program) is told to the operator as the
// standing fault kComPortFault (text row kComPortFaultRow, naming the port) from
// the first failed open until it opens.
bool ComOpen();
// Milliseconds (Clock::monotonicMs) since the port opened; -1 while it is not open.
qint64 ComOpenForMs();

constexpr const char* kComPortFault = "io-port";
constexpr int kComPortFaultRow = 780;

// The output word as the output side (ControlPort) publishes it, with the clamp
// lock as that word carries it (physical levels: the bits under clampMask set as
// in clampBits), any thread. The word the board is left with when the process
// ends is built from them (ComLetGo). A word below 0: no word may go out (the
// outputs' levels are not known), not even at the end.
void ComPublishOutputs(int word, int clampMask, int clampBits);
// The board's last word when the process ends: the last output word sent
// (command 1), or the published one while none went out, with the clamp lock on.
// Every other output stays as the board was told, the alarm of a lost link too.
// -1 while no word may go out: the board is sent nothing at the end.
int ComEndWord();

// What ComSend did with a frame.
struct ComSent
{
    // The frame is with the driver whole (a word counts as sent only then).
    bool whole = false;
    // Part of it is: its rest goes out first, ahead of the next frame.
    bool started = false;
    // Frames still queued in the driver were dropped before it (only ever before
    // a word, which then follows at once).
    bool flushed = false;
};

// IO thread only. Writes one command frame. A port that is missing, closed or
// broken loses the frame (the first failure to open is logged). The port never
// blocks: the part of a frame the driver has no room for is kept and goes out
// first on the next send, so the board never gets a half frame followed by
// another (a next frame that finds no room for that rest is not written at all).
// A word (command 1) goes out after the frames still queued in the driver are
// dropped when more than a few frames' worth are queued there, or always with
// dropQueued: a newer word makes them stale. The write is exclusive with
// ComLetGo: after a let-go nothing more is sent.
ComSent ComSend(int command, int value, bool dropQueued = false);
// IO thread only. Writes what the driver has room for of the rest of a frame it
// took in part (nothing when there is none, or no open port): every turn calls
// it, so a frame begun is finished even in turns that send nothing else (a board
// left with half a frame would read nothing behind it).
void ComSendRest();
// IO thread only. Reads what the board has sent, at most maxSize bytes, waiting
// up to waitMs for the first byte (0: never blocks). Returns the byte count.
int ComReceive(char* buffer, int maxSize, int waitMs = 0);
// IO thread only: closes and deletes gpCom (end of the IO thread).
void ComClose();

// Any thread, also while the IO thread uses the port: the process ends (or the
// machine goes down), so the board is sent its last word, ComEndWord() with the
// clamp lock on, and the port is let go at once. The word waits for a send the
// IO thread has under way and goes out after it; the descriptor the IO thread
// holds is then pointed at /dev/null, where its later sends and reads go nowhere
// until it closes it on its next turn, so nothing it sends afterwards undoes the
// lock. The port is not opened again until the next ComInit. Run by the orderly
// stop before the IO thread ends, by DeviceGate before a restart and at its end
// of the process, by Exit, and when the process ends through std::exit
// (registered by ComInit).
//
// The port is never left exclusive: QSerialPort holds the device exclusive
// (TIOCEXCL) from its open, and a process that ends without its close (a kill,
// a crash) would leave a pseudo-terminal so, which the next start, without
// CAP_SYS_ADMIN, cannot open ("Device or resource busy"). So the exclusive hold
// is dropped right after every open (TIOCNXCL); QSerialPort's lock file still
// keeps a second program off the port. A port another running program holds
// exclusively is never opened (a privileged open would succeed and take the
// hold away): it is told as a port that does not open (PortHold). An open by a
// process that may open an exclusive device (root on the panel) clears a flag
// no running program holds (left by one that ended without its close).
void ComLetGo();
// Whether the port is let go (ComLetGo) and not set up again since (ComInit).
bool ComLetGone();
// Work for the first ComLetGo to do once the board has its last word (the
// inspection leaves a note of the mould for the next start); empty: none.
// Runs on the thread that lets go, once.
void ComAtLetGo(std::function<void()> work);

// Backlight on (non-zero) or off (0); keeps the main window's screenOff flag.
void LCDOnOff(int on);
// Sets lamp bit (0..7) to the low bit of on and hands the whole lamp image to
// the lamp driver (when gfLED is open). Lamp 4 running, 5 heartbeat, 6 OK, 7 NG.
void LEDOnOff(int bit, int on);
// The lamp image as last handed to the driver (starts at 0xFF).
unsigned char LEDImage();

// Waits one second; called right before the process ends or the machine goes down.
void StopWTD();
// Lets the port go with the clamp lock as the board's last word (ComLetGo),
// StopWTD(), keeps the store writes not done yet for the next start
// (StoreWriter::keepUnwritten) and ends the process with status.
void Exit(int status);

// Test hooks. Empty functions restore the defaults.
namespace IOBoardHooks {
// The lamp driver call in panel mode (default: ioctl(fd, request)).
void setLampIoctl(std::function<int(int fd, unsigned long request)> fn);
// The one-second wait of StopWTD and the process end of Exit (a replaced end
// neither lets the port go nor keeps the store writes: the test process lives on).
void setProcessEnd(std::function<void(int ms)> sleepMs, std::function<void(int status)> exitFn);
// Lamp image back to its start value.
void resetLampImage();
// The screen-off flag LCDOnOff keeps (default: the main window's screenOff).
void setScreenOffFlag(bool* flag);
// The serial line's write, the count of bytes its driver still holds (TIOCOUTQ)
// and the drop of those bytes (tcflush), as ComSend uses them on the port's
// descriptor (default: the system calls).
struct LineOps
{
    std::function<long(int fd, const unsigned char* data, int size)> write;
    std::function<int(int fd)> queued;
    std::function<void(int fd)> flush;
};
void setLineOps(LineOps ops);
}
