// A second process for the saving tests: saves a family into a data folder and can stop
// at a chosen step of the save, where the test kills it with SIGKILL.
//
//   pairsaver pair <folder> <persons> <stop step, -1 for none>
//   pairsaver texts <anniversary folder>
//   pairsaver page <picture page file>
//   pairsaver plain <folder> <persons>
// Prints "step <k> <name>" when it stops, "done" after a save, "error: <text>" on failure.
// KV_FAILING_DEVICE="<write|sync|close|rename> <n> <short|full|nospace|eio|kill>" puts a failing
// device under the writer (see FailingDevice.h).

#include "DataFolder.h"
#include "FailingDevice.h"
#include "Families.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "TreeStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

int fail(const QString &text)
{
    std::printf("error: %s\n", text.toUtf8().constData());
    return 2;
}

// The device the environment asks for; null when it asks for none or makes no sense.
std::unique_ptr<FailingDevice> failingDevice()
{
    const QStringList spec = qEnvironmentVariable("KV_FAILING_DEVICE").split(QLatin1Char(' '));
    const QStringList calls{"write", "sync", "close", "rename"};
    const QStringList kinds{"short", "full", "nospace", "eio", "kill"};
    const int call = spec.isEmpty() ? -1 : int(calls.indexOf(spec.first()));
    const int kind = spec.size() == 3 ? int(kinds.indexOf(spec[2])) : -1;
    const int nth = spec.size() == 3 ? spec[1].toInt() : 0;
    if (call < 0 || kind < 0 || nth < 1)
        return nullptr;
    return std::make_unique<FailingDevice>(AtomicFileCall(call), nth, FailingDevice::Kind(kind));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    const QString mode = args[1];
    const QString folder = args[2];
    const std::unique_ptr<FailingDevice> device = failingDevice();
    if (qEnvironmentVariableIsSet("KV_FAILING_DEVICE") && !device)
        return 64;
    try {
        if (mode == QLatin1String("pair") && args.size() == 5) {
            const int stopAt = args[4].toInt();
            int steps = 0;
            kv::FamilyTree::SaveStepHook = [&](const char *name) {
                if (steps++ != stopAt)
                    return;
                std::printf("step %d %s\n", stopAt, name);
                std::fflush(stdout);
                char c;
                while (::read(0, &c, 1) != 0) {
                }
            };
            kv::FamilyTree tree(folder);
            tree.LoadTree(QStringLiteral("Rot"));
            BuildFamily(tree, QStringLiteral("Ny"), args[3].toInt());
            tree.SaveTree();
        } else if (mode == QLatin1String("plain") && args.size() == 4) {
            kv::FamilyTree tree(folder);
            tree.LoadTree(QStringLiteral("Rot"));
            BuildFamily(tree, QStringLiteral("Ny"), args[3].toInt());
            tree.WritePlainTree();
        } else if (mode == QLatin1String("texts")) {
            QByteArray buffer(kv::PictureTextsFileSize, 'n');
            kv::SavePictureTexts(folder, buffer);
        } else if (mode == QLatin1String("page")) {
            kv::PicturePageItem item;
            item.path = QStringLiteral("/bilder/ny.jpg");
            item.thumbnail = QByteArray(20000, 'p');
            QString error;
            if (!kv::WritePicturePage(folder, {item}, &error))
                return fail(error);
        } else {
            return 64;
        }
    } catch (const kv::DataError &e) {
        return fail(e.message());
    }
    std::printf("done\n");
    return 0;
}
