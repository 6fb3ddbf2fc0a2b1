#pragma once
// What the shared keypads and the touch edits need of the main window: the edit
// the keypads type into (the window's current edit) and a repaint of the window
// when a keypad closes. The main window installs itself here at start-up;
// without it no edit is current.

class Edit;

class KeypadHost
{
public:
    // The host in use, or null.
    static inline KeypadHost* instance = nullptr;

    virtual Edit* currentEdit() = 0;
    virtual void setCurrentEdit(Edit* edit) = 0;
    virtual void repaintWindow() = 0;

protected:
    ~KeypadHost() = default;
};
