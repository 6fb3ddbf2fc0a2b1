#pragma once
// The version download page: lists the program packages that the update
// server publishes (one column per category, seven buttons per page), and on
// a package button, after a question, downloads the package and stores it as
// the pending update "newupdate<suffix>" of the program folder, applied at the
// next start; the program folder is archived beside itself first.
//
// The constructor reads the whole listing tree (up to 1 s per listing, in
// nested event loops). The settings dialog opens it:
//     auto* page = new VersionDownloadDialog(gpWin);
//     if (page->listingOk) { if (page->exec() == 1) delete page; }
//     else gpWarnBox->... "网络异常无法访问"
// listingOk is false when no update server is set (UpdateSource) or when a
// listing could not be read.

#include "network/download/VersionListing.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

class ColorButton;
class QButtonGroup;
class QDomElement;

class VersionDownloadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VersionDownloadDialog(QWidget* parent);
    ~VersionDownloadDialog() override;

    bool listingOk = true;

    using QDialog::show;
    // Shows / hides the current page of package group index.
    void show(int index);
    void vhide(int index);
    // Enables or disables every package button.
    void setEnable(bool on);

    void getNodeInfos(const QString& url);
    bool analysisdata(const QString& xml);
    void parseTrxMembers(const QDomElement& root);

    // Downloads the package and makes it the pending update (PackageInstall).
    bool downloadPackage(const QString& name);

    // Read access for the settings dialog and tests.
    QString baseUrl() const { return updateBaseUrl; }
    const QList<stu_packageInfos>& groups() const { return packageGroups; }
    const QVector<QString>& headings() const { return categoryTitles; }
    QButtonGroup* packageButtons(int group) const { return packageButtonGroups.value(group); }
    QButtonGroup* previousButtons() const { return lastPageButtons; }
    QButtonGroup* nextButtons() const { return nextPageButtons; }
    ColorButton* exitButtonWidget() const { return exitButton; }
    int page(int group) const { return currentPage.value(group); }
    int pages(int group) const { return pageCount.value(group); }
    // x positions of the separators painted between the category columns.
    QList<int> separatorXs() const;

public slots:
    void slotToLastPage(int id);
    void slotToNextPage(int id);
    virtual void acceptDialog();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildPage();
    void packageClicked(ColorButton* button);

    QString currentUrl;
    QVector<QButtonGroup*> packageButtonGroups;
    QVector<QString> categoryTitles;
    QVector<int> currentPage;
    QVector<int> pageCount;
    QVector<QString> categories;
    QList<stu_packageInfos> packageGroups;
    QButtonGroup* lastPageButtons = nullptr;
    QButtonGroup* nextPageButtons = nullptr;
    ColorButton* exitButton = nullptr;

    QString updateBaseUrl;
    QSet<QString> fetched_;  // listings already read (a listing naming itself is read once)
};
