#pragma once

#include <QString>

// The throw-away PostgreSQL cluster that the test command starts
// (support/pgcluster.sh); PRAKTIKA_TEST_PG names the file with its address.
namespace TestServer {

struct Cluster
{
    int port = 0;
    QString user;     // the cluster's superuser
    QString password; // this run's, never written anywhere the tests keep
};

// Whether this run has a cluster at all.
bool configured();
// Fails the whole test program when the cluster's file cannot be read.
const Cluster &cluster();
// The "Database" setting for a database of the cluster, as the program takes it.
QString url(const QString &database, const QString &user = {});
// A database of this test program's own, empty; given back with
// releaseDatabase() for the next test, which finds it empty again.
QString takeDatabase();
void releaseDatabase(const QString &name);

} // namespace TestServer
