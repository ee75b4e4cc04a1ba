#include "provider/bus_objects.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "kit/shell.h"
#include "kit/translate.h"
#include "provider/open_result.h"
#include "provider/shown_path.h"

namespace {

// KRunner's match type for a result that may be what the user wants (its PossibleMatch).
constexpr int kPossibleMatch = 30;
constexpr const char* kFolderIcon = "folder";
// How long the service goes on answering after it gave its name up.
constexpr int kExitGraceMs = 500;

std::vector<std::string> ToTerms(const QStringList& terms)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(terms.size()));
    for (const QString& strTerm : terms) out.push_back(strTerm.toStdString());
    return out;
}

QString ToQString(const std::string& strUtf8)
{
    return QString::fromUtf8(strUtf8.data(), static_cast<qsizetype>(strUtf8.size()));
}

QStringList ResultIds(const CFolderAnswer& answer)
{
    QStringList ids;
    for (const std::string& strPath : answer.paths) ids.push_back(ToQString(ShowPath(strPath)));
    return ids;
}

// Tells the user, through the desktop's notifications, that a picked folder is gone; without a
// notification service nothing shows. Never waits for the answer.
void NotifyVanished(const std::string& strPath)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // The body may be read as markup: the sentence and the path are given as text.
    const QString strSentence = ToQString(
        TranslateText("tarnvale-search-provider", "%1 no longer exists; it has been removed from the folder index.")
            .Str());
    const QString strBody = ToQString(FormatText(CString(strSentence.toHtmlEscaped().toStdString()),
                                                 ToQString(ShowPath(strPath)).toHtmlEscaped().toStdString())
                                          .Str());
    const QString strSummary = ToQString(TranslateText("tarnvale-search-provider", "Folder not found").Str());
    message << QString("Tarnvale") << uint{0} << QString(kFolderIcon) << strSummary << strBody << QStringList()
            << QVariantMap() << int{-1};
    message.setAutoStartService(false);
    QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
}

void OpenResultId(const QString& strId)
{
    const std::optional<std::string> path = ReadShownPath(strId.toStdString());
    if (!path) return;  // no identifier this service gave
    if (OpenResult(*path) == COpenOutcome::vanished) NotifyVanished(*path);
}

}  // namespace

CIdleExit::CIdleExit(int nIdleMs)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(nIdleMs);
    connect(&m_timer, &QTimer::timeout, this, [] {
        // The name goes first, so that the bus starts a new service for the next call; a call
        // that reached this one before that is still answered during the grace period.
        QDBusConnection::sessionBus().unregisterService(kServiceName);
        QTimer::singleShot(kExitGraceMs, QCoreApplication::instance(), &QCoreApplication::quit);
    });
    m_timer.start();
}

void CIdleExit::Touch()
{
    m_timer.start();
}

QStringList CShellSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    m_state.idle.Touch();
    return ResultIds(m_state.query.Match(ToTerms(terms)));
}

QStringList CShellSearchProvider::GetSubsearchResultSet(const QStringList&, const QStringList& terms)
{
    // The previous results are at most a screenful of the older terms' matches (and may come
    // from a store since replaced): the narrower terms are answered from the store.
    m_state.idle.Touch();
    return ResultIds(m_state.query.Match(ToTerms(terms)));
}

QList<QVariantMap> CShellSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    m_state.idle.Touch();
    QList<QVariantMap> metas;
    for (const QString& strId : identifiers) {
        const std::optional<std::string> path = ReadShownPath(strId.toStdString());
        if (!path) continue;
        QVariantMap meta;
        meta["id"] = strId;
        meta["name"] = ToQString(ShowFolderName(*path));
        meta["description"] = strId;
        meta["gicon"] = QString(kFolderIcon);
        metas.push_back(meta);
    }
    return metas;
}

void CShellSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint)
{
    m_state.idle.Touch();
    OpenResultId(identifier);
}

void CShellSearchProvider::LaunchSearch(const QStringList& terms, uint)
{
    m_state.idle.Touch();
    // One argument, so that no word is taken for an option of the window program's.
    LaunchDetached("tarnvale", {"--search=" + terms.join(' ').toStdString()});
}

QDBusArgument& operator<<(QDBusArgument& arg, const CRunnerMatch& match)
{
    arg.beginStructure();
    arg << match.strId << match.strText << match.strIcon << match.nType << match.dRelevance << match.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, CRunnerMatch& match)
{
    arg.beginStructure();
    arg >> match.strId >> match.strText >> match.strIcon >> match.nType >> match.dRelevance >> match.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const CRunnerAction& action)
{
    arg.beginStructure();
    arg << action.strId << action.strText << action.strIcon;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, CRunnerAction& action)
{
    arg.beginStructure();
    arg >> action.strId >> action.strText >> action.strIcon;
    arg.endStructure();
    return arg;
}

QList<CRunnerAction> CRunner::Actions()
{
    m_state.idle.Touch();
    return {};  // a match has one thing to do: open the folder
}

QList<CRunnerMatch> CRunner::Match(const QString& query)
{
    m_state.idle.Touch();
    const CFolderAnswer answer = m_state.query.Match({query.toStdString()});
    QList<CRunnerMatch> matches;
    for (std::size_t i = 0; i < answer.paths.size(); ++i) {
        CRunnerMatch match;
        match.strId = ToQString(ShowPath(answer.paths[i]));
        match.strText = ToQString(ShowFolderName(answer.paths[i]));
        match.strIcon = kFolderIcon;
        match.nType = kPossibleMatch;
        // Store order, the shallowest first, as the relevance KRunner sorts by.
        match.dRelevance = 1.0 - static_cast<double>(i) / 100.0;
        match.properties["subtext"] = match.strId;
        matches.push_back(match);
    }
    return matches;
}

void CRunner::Run(const QString& matchId, const QString&)
{
    m_state.idle.Touch();
    OpenResultId(matchId);
}

void RegisterProviderTypes()
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<CRunnerMatch>();
    qDBusRegisterMetaType<QList<CRunnerMatch>>();
    qDBusRegisterMetaType<CRunnerAction>();
    qDBusRegisterMetaType<QList<CRunnerAction>>();
}
