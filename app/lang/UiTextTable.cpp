#include "app/lang/UiTextTable.h"

#include <QFile>
#include <QTextCodec>
#include <QtDebug>

#include "app/Globals.h"

namespace {

const char* const kResourcePath = ":/lang/texts.tsv";

// Undoes the escapes of one field; false on an unknown escape or a lone
// backslash at the end.
bool Unescape(const QString& field, QString& out)
{
    out.clear();
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c != QLatin1Char('\\')) {
            out.append(c);
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field.at(i).unicode()) {
        case 'n': out.append(QLatin1Char('\n')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        default: return false;
        }
    }
    return true;
}

bool Fail(QVector<UiTextRow>& rows, QString* error, int line, const QString& reason)
{
    rows.clear();
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(reason);
    return false;
}

}  // namespace

bool ParseUiTextTable(const QByteArray& data, QVector<UiTextRow>& rows, QString* error)
{
    rows.clear();
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(data.constData(), data.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return Fail(rows, error, 0, QStringLiteral("not valid UTF-8"));

    const QStringList lines = text.split(QLatin1Char('\n'));
    int lastRow = -1;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (line.endsWith(QLatin1Char('\r')))  // tolerate a checkout with CRLF line ends
            line.chop(1);
        if (line.isEmpty()) {
            if (n == lines.size() - 1)
                break;  // the newline that ends the file
            return Fail(rows, error, n + 1, QStringLiteral("empty line"));
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 5)
            return Fail(rows, error, n + 1, QStringLiteral("%1 fields instead of 5").arg(fields.size()));
        bool ok = false;
        const int row = fields.at(0).toInt(&ok);
        if (!ok || fields.at(0) != QString::number(row))
            return Fail(rows, error, n + 1, QStringLiteral("bad row number \"%1\"").arg(fields.at(0)));
        if (row < 0 || row >= kUiTextRows)
            return Fail(rows, error, n + 1, QStringLiteral("row %1 outside 0..%2").arg(row).arg(kUiTextRows - 1));
        if (row <= lastRow)
            return Fail(rows, error, n + 1, QStringLiteral("row %1 not after row %2").arg(row).arg(lastRow));
        lastRow = row;
        UiTextRow entry;
        entry.row = row;
        for (int col = 0; col < 4; ++col) {
            if (!Unescape(fields.at(col + 1), entry.text[col]))
                return Fail(rows, error, n + 1, QStringLiteral("bad escape in column %1").arg(col));
        }
        rows.append(entry);
    }
    if (rows.isEmpty())
        return Fail(rows, error, 0, QStringLiteral("no rows"));
    return true;
}

bool LoadUiTextTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "UI text table" << path << "cannot be read:" << file.errorString();
        return false;
    }
    QVector<UiTextRow> rows;
    QString error;
    if (!ParseUiTextTable(file.readAll(), rows, &error)) {
        qCritical() << "UI text table" << path << "is malformed," << error;
        return false;
    }
    for (int r = 0; r < kUiTextRows; ++r)
        for (int col = 0; col < kLanCols; ++col)
            gaLanStr[r][col].clear();
    for (const UiTextRow& entry : rows)
        for (int col = 0; col < kLanCols; ++col)
            gaLanStr[entry.row][col] = entry.text[col];
    qInfo() << "UI text table:" << rows.size() << "rows loaded";
    return true;
}

static void InitTextResource()
{
    // The table is compiled into the static library; its resource must be
    // registered explicitly.
    Q_INIT_RESOURCE(texts);
}

bool LoadUiTextTable()
{
    InitTextResource();
    return LoadUiTextTable(QString::fromLatin1(kResourcePath));
}
