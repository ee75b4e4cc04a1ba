// The service's two D-Bus objects, one per desktop: GNOME Shell's search provider and KRunner's
// runner. Both answer from one CFolderQuery and open results through OpenResult; every call they
// take keeps the service alive for another idle period (CIdleExit).
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "provider/folder_query.h"

// The service's bus name and objects (the service file, the .ini and the runner's .desktop name
// the same).
inline constexpr const char* kServiceName = "org.tarnvale.SearchProvider";
inline constexpr const char* kShellObjectPath = "/org/tarnvale/SearchProvider";
inline constexpr const char* kRunnerObjectPath = "/org/tarnvale/krunner";

// Ends the application once no call came for the idle period; Touch starts the period again.
class CIdleExit : public QObject {
    Q_OBJECT
public:
    explicit CIdleExit(int nIdleMs);
    void Touch();

private:
    QTimer m_timer;
};

// What both objects share: the store's reader and the idle watch.
struct CProviderState {
    CFolderQuery query;
    CIdleExit& idle;
};

// org.gnome.Shell.SearchProvider2. Result identifiers are the shown paths (provider/shown_path.h).
class CShellSearchProvider : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    explicit CShellSearchProvider(CProviderState& state) : m_state(state) {}

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    CProviderState& m_state;
};

// One match as KRunner takes it: a(sssida{sv}).
struct CRunnerMatch {
    QString strId;
    QString strText;
    QString strIcon;
    int nType = 0;
    double dRelevance = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(CRunnerMatch)

// One action KRunner may offer on a match: a(sss).
struct CRunnerAction {
    QString strId;
    QString strText;
    QString strIcon;
};
Q_DECLARE_METATYPE(CRunnerAction)

QDBusArgument& operator<<(QDBusArgument& arg, const CRunnerMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& arg, CRunnerMatch& match);
QDBusArgument& operator<<(QDBusArgument& arg, const CRunnerAction& action);
const QDBusArgument& operator>>(const QDBusArgument& arg, CRunnerAction& action);

// org.kde.krunner1. Match identifiers are the shown paths, as above.
class CRunner : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    explicit CRunner(CProviderState& state) : m_state(state) {}

public slots:
    QList<CRunnerAction> Actions();
    QList<CRunnerMatch> Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);

private:
    CProviderState& m_state;
};

// Registers the D-Bus types above; before the objects are exported.
void RegisterProviderTypes();
