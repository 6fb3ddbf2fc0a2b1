#pragma once
// The template files of the editor: "./cammer%1%2/template%3.bmp" (camera and
// step from 1, slot from 0). Which slot an added template takes, the time a
// template was added, and removing templates. Files are removed with file
// operations; a removal that fails is logged and memory follows regardless.

#include <QImage>
#include <QString>
#include <vector>

class TemplateFiles
{
public:
    static QString Folder(int camera, int step);
    static QString Path(int camera, int step, int slot);

    // Modification time of a template as "yyyy-MM-dd hh.mm.ss", empty without file.
    static QString AddedTime(int camera, int step, int slot);

    // A frame-sized picture of a buffer without row padding, as the template and
    // ignore files hold it: 8-bit indexed with the grey table, or 32-bit colour.
    static QImage Picture(const unsigned char* pixels, int w, int h, bool color);

    struct Choice
    {
        int slot = -1;         // slot the new template goes into; -1 none (fewer than 2 slots)
        bool newSlot = false;  // a free slot: its flag and the count go up
        QString staleFile;     // an old template file numbered beyond the slots, to remove
    };
    // held: the slot flags of the step (1 held), count: templates held,
    // tempNum: slots in use. With a free slot the first free one; with all held
    // the slot of the oldest file named "template<n>.bmp" with n >= 1 (a file
    // numbered at or beyond tempNum is removed and the last slot taken); with no
    // such file the last slot.
    static Choice ChooseSlot(const std::vector<int>& held, int count, int tempNum, const QString& folder);

    // Removes one file; false (and a log line) when it was there and stays.
    static bool Remove(const QString& path);
    // Removes every file of the folder whose name begins with "template".
    static void RemoveAll(const QString& folder);
};
