#pragma once

#include "ListCommands.h"
#include "WebMessage.h"
#include "WebWork.h"

#include <QString>
#include <vector>

class Engine;
class MusicCheck;
struct PlanRow;

// The lists on the web page: the four plan lists, 节假日 and 调休上班日 as
// the window shows them, and every change of them the window makes.
//   GET    /api/plans?kind=…            the kind's plans (columns, cells, values, version)
//   POST   /api/plans                   {"kind", "plan"}: 添加 (and 复制)
//   PUT    /api/plans/<ID>              {"version", "plan"}: 修改
//   DELETE /api/plans/<ID>?version=…    删除
//   POST   /api/plans/<ID>/status       {"status", "version"}: 启用 / 禁用
//   PUT    /api/plans/<ID>/groups       {"groups": [...]}: the followers' groups it is for
//   POST   /api/plans/batch             批量添加: {"kind", "days", "music", "output",
//                                       "length", "lines", "add"}; without "add" a preview
//   GET    /api/plans.csv               导出计划
//   POST   /api/plans/import            导入计划: {"csv", "add"}; without "add" a preview
//   GET    /api/holidays, /api/workdays;  POST, PUT <ID>, DELETE <ID>, POST <ID>/status
//   POST   /api/calendar                从日历文件导入: {"ics", "add"}; without "add" a preview
// Reads, parsing and exports run on a pool of their own, changes on the
// engine's writer thread; the engine's thread only routes. Each row carries
// a version (a digest of its stored values): a change made on an older
// version is refused with 409 and the row as it is now.
class WebLists {
public:
    explicit WebLists(Engine& engine);

    std::vector<WebRoute> Routes();
    // Whether the address takes a file in its body (a larger one).
    static bool TakesFiles(const QString& path);
    // What plans' music is checked with before they are saved (none: not checked).
    void SetMusicCheck(MusicCheck* check) { musicCheck_ = check; }

    // A row's version: 16 hex digits of the SHA-256 of its values.
    static QString VersionOf(const QStringList& values);
    static QString VersionOf(const PlanRow& plan);

private:
    // A side list: 节假日 or 调休上班日.
    struct Side;
    static const Side& Holidays();
    static const Side& Workdays();

    void ListPlans(const WebCall& call, const WebRespond& respond);
    void SavePlan(const WebCall& call, const WebRespond& respond);
    void DeletePlan(const WebCall& call, const WebRespond& respond);
    void PlanStatus(const WebCall& call, const WebRespond& respond);
    void Batch(const WebCall& call, const WebRespond& respond);
    void ExportPlans(const WebCall& call, const WebRespond& respond);
    void ImportPlans(const WebCall& call, const WebRespond& respond);
    void ListSide(const Side& side, const WebRespond& respond);
    void SaveSide(const Side& side, const WebCall& call, const WebRespond& respond);
    void DeleteSide(const Side& side, const WebCall& call, const WebRespond& respond);
    void SideStatus(const Side& side, const WebCall& call, const WebRespond& respond);
    void Calendar(const WebCall& call, const WebRespond& respond);

    // Runs `change` on the writer thread and answers with its outcome.
    void Change(std::function<EditResult(ListCommands& edits)> change, const WebRespond& respond);

    Engine& engine_;
    MusicCheck* musicCheck_ = nullptr;
    WebWork work_;
};
