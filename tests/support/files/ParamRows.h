#pragma once
// The stored rows of a parameter store (table sysparam: a row's name and its
// words separated by spaces), read on a connection of its own.

#include <QString>

// The value of row `name` in the store `file`; empty when it cannot be read.
QString paramRow(const QString& file, const QString& name);
// Word `position` of that row; empty when there is none.
QString paramWord(const QString& file, const QString& name, int position);
