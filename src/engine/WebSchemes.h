#pragma once

#include "WebMessage.h"
#include "WebWork.h"

#include <QObject>
#include <vector>

class Engine;

// The timetables (作息方案) on the web page:
//   GET  /api/schemes   the timetables, their calendar, today's (查看)
//   POST /api/schemes   one change as {"do": …} (EditJson); a day's switch
//                       and its end may be made by 值班, the rest by 管理员
//   POST /api/schemes/cses  a classroom timetable (CSES YAML as "yaml") into
//                       the timetable "scheme", with the "startMusic" and
//                       "endMusic" bells of "length" seconds: previewed,
//                       or imported with "add": true (管理员)
class WebSchemes {
public:
    explicit WebSchemes(Engine& engine);
    std::vector<WebRoute> Routes();

private:
    void Edit(const WebCall& call, const WebRespond& respond);
    void ImportCses(const WebCall& call, const WebRespond& respond);

    Engine& engine_;
    QObject home_;  // where the written changes are answered
    WebWork work_;  // files are read off the engine's thread
};
