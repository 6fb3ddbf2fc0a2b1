#pragma once
// Stand-in of the Hikvision player library: a port takes the stream of a
// simulated thermal camera (platform/hiknet) and hands every decoded YV12
// picture to the display callback on the port's own thread.

constexpr unsigned STREAME_REALTIME = 0;
constexpr long T_YV12 = 3;

struct DISPLAY_INFO
{
    long nPort;
    char* pBuf;     // YV12: luma, then V, then U at half width and height
    long nBufLen;
    long nWidth;
    long nHeight;
    long nStamp;
    long nType;
    void* nUser;
};

typedef void (*DISPLAYCBFUN)(DISPLAY_INFO* pstDisplayInfo);

constexpr unsigned PLAYM4_NOERROR = 0;
constexpr unsigned PLAYM4_PARA_OVER = 1;
constexpr unsigned PLAYM4_ORDER_ERROR = 2;
constexpr unsigned PLAYM4_OPEN_FILE_ERROR = 7;
constexpr unsigned PLAYM4_BUF_OVER = 11;

bool PlayM4_GetPort(long* nPort);
bool PlayM4_FreePort(long nPort);
bool PlayM4_SetStreamOpenMode(long nPort, unsigned nMode);
bool PlayM4_OpenStream(long nPort, unsigned char* pFileHeadBuf, unsigned nSize, unsigned nBufPoolSize);
bool PlayM4_SetDisplayCallBackEx(long nPort, DISPLAYCBFUN displayCallBack, void* nUser);
bool PlayM4_SetDisplayBuf(long nPort, unsigned nNum);
bool PlayM4_Play(long nPort, unsigned long hWnd);
bool PlayM4_InputData(long nPort, unsigned char* pBuf, unsigned nSize);
bool PlayM4_Stop(long nPort);
bool PlayM4_CloseStream(long nPort);
unsigned PlayM4_GetLastError(long nPort);
