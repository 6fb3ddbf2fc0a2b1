#include "network/download/VersionDownloadDialog.h"

#include "app/Clock.h"
#include "app/Globals.h"
#include "network/download/PackageInstall.h"
#include "network/download/UpdateSource.h"
#include "network/download/v_SelectBox.h"
#include "ui/dialogs/CComp_DialogFrame.h"
#include "ui/controls/ColorButton.h"
#include "ui/style/KitFont.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryFile>
#include <QTimer>
#include <QTransform>

namespace {
constexpr int kListingWaitMs = 1000;
constexpr int kDownloadWaitMs = 30000;
constexpr int kTransferTimeoutMs = 3000;
int gListingRequests = 0;

// Waits in a nested event loop until the reply finished or limitMs passed.
void waitFor(QNetworkReply* reply, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    if (!reply->isFinished())
        loop.exec();
}

QNetworkRequest request(const QString& url)
{
    QNetworkRequest r{QUrl(url)};
    r.setTransferTimeout(kTransferTimeoutMs);
    return r;
}
} // namespace

VersionDownloadDialog::VersionDownloadDialog(QWidget* parent) : QDialog(parent)
{
    updateBaseUrl = UpdateSource::baseUrl();
    currentUrl = updateBaseUrl;
    if (updateBaseUrl.isEmpty()) {
        qInfo() << "orvbug:" << "version download: no update server is set in" << UpdateSource::settingsFile();
        listingOk = false;
    } else {
        getNodeInfos(updateBaseUrl);
    }
    buildPage();
}

VersionDownloadDialog::~VersionDownloadDialog() = default;

// ------------------------------------------------------------------ listing

void VersionDownloadDialog::getNodeInfos(const QString& url)
{
    if (fetched_.contains(url))
        return;
    fetched_.insert(url);

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);  // the update server is on the plant network
    QNetworkReply* reply = manager.get(request(url));
    const int call = ++gListingRequests;
    qInfo() << "orvbug:" << "*** VersionDownloadDialog::getNodeInfos before" << call;
    waitFor(reply, kListingWaitMs);
    qInfo() << "orvbug:" << "*** VersionDownloadDialog::getNodeInfos after" << call;

    const bool base = url == updateBaseUrl;
    if (!reply->isFinished()) {
        listingOk = false;
        qInfo() << "error";
        reply->abort();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Without the base listing there is nothing to offer: the creator warns.
        if (base)
            listingOk = false;
        return;
    }
    listingOk = true;
    QByteArray body = reply->readAll();
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    QString text = QString::fromUtf8(body);
    text.remove("<hr>");
    currentUrl = url;
    analysisdata(text);
}

bool VersionDownloadDialog::analysisdata(const QString& xml)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml.toUtf8(), false, &message, &line, &column)) {
        qDebug() << "Error: Parse error at line " << line << ", "
                 << "column " << column << ": " << message;
        return false;
    }
    parseTrxMembers(document.documentElement());
    return true;
}

void VersionDownloadDialog::parseTrxMembers(const QDomElement& root)
{
    QStringList lines;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull() || element.tagName() != "body")
            continue;
        lines << VersionListing::bodyLines(element.text());

        const QStringList names = VersionListing::packageNames(lines);
        if (!names.isEmpty()) {
            stu_packageInfos group;
            for (const QString& name : names) {
                group.packageNames << name;
                group.packageUrls << currentUrl + name;
            }
            packageGroups.append(group);
            return;
        }

        for (const QString& folder : VersionListing::folderNames(lines)) {
            if (!folder.contains('V')) {
                categories.append(folder);
                const int before = packageGroups.size();
                getNodeInfos(updateBaseUrl + folder + "/");
                // A category without packages keeps its column.
                if (packageGroups.size() == before)
                    packageGroups.append(stu_packageInfos());
            }
            if (folder == "V17")
                getNodeInfos(currentUrl + folder + "/");
        }
    }
}

// ------------------------------------------------------------------ page

void VersionDownloadDialog::buildPage()
{
    if (gShowW >= 1025)
        setGeometry(gShowW / 2 - 640, gShowH / 2 - 480, 1280, 960);
    else
        setGeometry(gShowW / 2 - 350, gShowH / 2 - 250, 700, 500);
    const int W = width();
    const int H = height();

    exitButton = new ColorButton(gaLanStr[348][gLan], this, 3);
    exitButton->setGeometry(W - 155, 5, 150, 50);
    connect(exitButton, &QPushButton::clicked, this, &VersionDownloadDialog::acceptDialog);

    categoryTitles = categories;

    for (int k = 0; k < packageGroups.size(); ++k) {
        auto* group = new QButtonGroup(this);
        const QStringList& names = packageGroups[k].packageNames;
        for (int i = 0; i < names.size(); ++i) {
            auto* button = new ColorButton(names[i], this, 3);
            button->hide();
            group->addButton(button, i);
            connect(button, &QPushButton::clicked, this, [this, button] { packageClicked(button); });
        }
        packageButtonGroups.append(group);
        pageCount.append(VersionListing::pageCount(names.size()));
        currentPage.append(0);
        show(k);
    }

    lastPageButtons = new QButtonGroup(this);
    nextPageButtons = new QButtonGroup(this);
    for (int i = 0; i < categories.size(); ++i) {
        auto* previous = new ColorButton(gaLanStr[623][gLan], this, 3);
        previous->setGeometry(W / 12 + i * (W / 3) - 50, H - 100, 100, 50);
        previous->setStyleSheet("background:transprent;");
        lastPageButtons->addButton(previous, i);
        auto* next = new ColorButton(gaLanStr[624][gLan], this, 3);
        next->setGeometry(W / 4 + i * (W / 3) - 50, H - 100, 100, 50);
        next->setStyleSheet("background:transprent;");
        nextPageButtons->addButton(next, i);
    }
    connect(lastPageButtons, &QButtonGroup::idClicked, this, &VersionDownloadDialog::slotToLastPage);
    connect(nextPageButtons, &QButtonGroup::idClicked, this, &VersionDownloadDialog::slotToNextPage);

    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    CComp_DialogFrame::setDefaultWgt(this, QString());
}

void VersionDownloadDialog::show(int index)
{
    if (index < 0 || index >= packageButtonGroups.size())
        return;
    const int W = width();
    const int first = VersionListing::kPerPage * currentPage[index];
    for (int r = 0; r < VersionListing::kPerPage; ++r) {
        QAbstractButton* button = packageButtonGroups[index]->button(first + r);
        if (!button)
            break;
        button->setGeometry(W / 6 + index * (W / 3) - 100, 180 + 80 * r, 200, 50);
        button->setVisible(true);
    }
}

void VersionDownloadDialog::vhide(int index)
{
    if (index < 0 || index >= packageButtonGroups.size())
        return;
    const int first = VersionListing::kPerPage * currentPage[index];
    for (int r = 0; r < VersionListing::kPerPage; ++r) {
        if (QAbstractButton* button = packageButtonGroups[index]->button(first + r))
            button->setVisible(false);
    }
}

void VersionDownloadDialog::setEnable(bool on)
{
    for (QButtonGroup* group : packageButtonGroups) {
        for (QAbstractButton* button : group->buttons())
            button->setEnabled(on);
    }
}

void VersionDownloadDialog::slotToLastPage(int id)
{
    if (id < 0 || id >= packageButtonGroups.size())
        return;
    vhide(id);
    if (currentPage[id] != 0)
        --currentPage[id];
    show(id);
}

void VersionDownloadDialog::slotToNextPage(int id)
{
    if (id < 0 || id >= packageButtonGroups.size())
        return;
    vhide(id);
    if (currentPage[id] + 1 != pageCount[id] && pageCount[id] > 0)
        ++currentPage[id];
    show(id);
}

void VersionDownloadDialog::acceptDialog()
{
    accept();
}

QList<int> VersionDownloadDialog::separatorXs() const
{
    QList<int> xs;
    if (categoryTitles.size() >= 2) {
        for (int i = 1; i < categoryTitles.size(); ++i)
            xs << i * (width() / 3);
    }
    return xs;
}

void VersionDownloadDialog::paintEvent(QPaintEvent*)
{
    const int W = width();
    const int H = height();
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG, gpPixmapBG->rect());
    if (gpPixmapTitle && !gpPixmapTitle->isNull())
        p.drawPixmap(QRect(0, 0, W, 60), *gpPixmapTitle, gpPixmapTitle->rect());
    p.setFont(KitFont("wqy-microhei", 32));
    p.setPen(QColor(0, 255, 255));
    p.drawText(QRect(0, 0, W, 60), Qt::AlignCenter, gaLanStr[615][gLan]);
    if (gpPixmapLine && !gpPixmapLine->isNull()) {
        const QPixmap line = gpPixmapLine->transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        for (int x : separatorXs())
            p.drawPixmap(QRect(x, 170, 10, H - 260), line, line.rect());
    }
    p.setPen(QColor(255, 255, 0));
    for (int i = 0; i < categoryTitles.size(); ++i)
        p.drawText(QRect(W / 6 + i * (W / 3) - 100, 100, 200, 50), Qt::AlignCenter, categoryTitles[i]);
}

// ------------------------------------------------------------------ download

void VersionDownloadDialog::packageClicked(ColorButton* button)
{
    setEnable(false);
    exitButton->setEnabled(false);
    // The boxes stand in the middle of the page (children of it, not windows).
    const int x = width() / 2 - 375;
    const int y = height() / 2 - 185;

    auto* question = new v_SelectBox(x, y, this, 2);
    question->setText(gaLanStr[625][gLan]);
    if (question->exec() == QDialog::Accepted) {
        auto* progress = new v_SelectBox(x, y, this, 0);
        progress->setText(gaLanStr[626][gLan]);
        progress->show();
        const bool stored = downloadPackage(button->text());
        auto* result = new v_SelectBox(x, y, this, 1);
        progress->close();
        result->setText(gaLanStr[stored ? 627 : 628][gLan]);
        result->exec();
    }
    setEnable(true);
    exitButton->setEnabled(true);
}

bool VersionDownloadDialog::downloadPackage(const QString& name)
{
    QString url;
    for (const stu_packageInfos& group : packageGroups) {
        const int i = group.packageNames.indexOf(name);
        if (i >= 0 && !group.packageUrls.value(i).isEmpty()) {
            url = group.packageUrls.value(i);
            break;
        }
    }
    const QString pending = PackageInstall::pendingName(name);

    // The body goes to a temporary file of the program folder; only a whole,
    // checked package becomes the pending update.
    QTemporaryFile part(QDir::current().absoluteFilePath(".newupdate-download-XXXXXX"));
    if (pending.isEmpty() || !part.open()) {
        qInfo() << "path error";
        return false;
    }

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = manager.get(request(url));
    qint64 received = 0;
    bool written = true;
    const auto drain = [&] {
        const QByteArray bytes = reply->readAll();
        received += bytes.size();
        written = part.write(bytes) == bytes.size() && written;
    };
    connect(reply, &QNetworkReply::readyRead, &part, drain);
    waitFor(reply, kDownloadWaitMs);
    if (!reply->isFinished()) {
        qInfo() << "error";
        reply->abort();
        return false;
    }
    drain();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "version download:" << name << reply->errorString();
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (status < 200 || status > 299 || (length.isValid() && length.toLongLong() != received) || !written
        || !part.flush()) {
        qWarning() << "version download:" << name << "incomplete: status" << status << "bytes" << received << "of"
                   << length;
        return false;
    }
    part.close();

    QString why;
    if (!PackageInstall::install(part.fileName(), QDir::currentPath(), pending, Clock::now(), &why)) {
        qWarning() << "version download:" << name << "not stored:" << why;
        return false;
    }
    part.setAutoRemove(false);
    qInfo() << "orvbug:" << "version download: stored" << name << "as" << pending;
    return true;
}
