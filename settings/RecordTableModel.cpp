#include "settings/RecordTableModel.h"

#include "inspection/window/OperationRecord.h"

RecordTableModel::RecordTableModel(QObject* parent, const QSqlDatabase& db) : QSqlTableModel(parent, db)
{
    setEditStrategy(QSqlTableModel::OnManualSubmit);
    setTable("RECORD");
}

QString RecordTableModel::orderByClause() const { return QString::fromLatin1(OperationRecord::kNewestFirst); }
