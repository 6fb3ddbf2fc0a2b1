#pragma once
// Sets the display size that the shapes and the clamping helpers read for the
// life of the object and restores the previous one.

#include "app/Globals.h"

class ScreenSize
{
public:
    ScreenSize(int w, int h) : oldW_(gShowW), oldH_(gShowH)
    {
        gShowW = w;
        gShowH = h;
    }
    ~ScreenSize()
    {
        gShowW = oldW_;
        gShowH = oldH_;
    }

private:
    int oldW_, oldH_;
};
