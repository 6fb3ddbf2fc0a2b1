#pragma once
// The lines of one record file as the record page shows them: table RECORD in
// OperationRecord::kNewestFirst order, read-only for the page.

#include <QSqlTableModel>

class RecordTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    RecordTableModel(QObject* parent, const QSqlDatabase& db);

protected:
    QString orderByClause() const override;
};
