// 排除节假日 and 调休上班日 as the window lists them, with 添加, 修改,
// 启用/禁用, 删除 and 从日历文件导入. Changes carry the row's version, as
// the plans' do.
"use strict";

const SIDES = {
  holidays: { path: "/api/holidays", table: "holidays", empty: "holidaysEmpty", noun: "节假日",
              fields: ["HolidayName", "BeginDate", "EndDate"] },
  workdays: { path: "/api/workdays", table: "workdays", empty: "workdaysEmpty", noun: "调休上班日",
              fields: ["WorkdayName", "WorkDate", "FollowWeekday"] },
};
let sideEditing = { side: null, id: "", version: "" };

function renderSide(side, data) {
  renderList($(side.table), data.columns, data.rows, mayManage() ? (entry) => {
    const enabled = entry.status === "已启用";
    return [
      button("修改", "small", () => openSideEditor(side, entry)),
      button(enabled ? "禁用" : "启用", "small quiet", () => setSideStatus(side, entry, enabled ? "已禁用" : "已启用")),
      button("删除", "small danger", () => deleteSide(side, entry)),
    ];
  } : null);
  $(side.empty).hidden = data.rows.length > 0;
}

async function refreshSides() {
  for (const side of Object.values(SIDES)) {
    const result = await call("GET", side.path);
    if (!result.ok) { say($("holidayMessage"), failure(result)); continue; }
    if (!unchanged(side.table, result.data)) renderSide(side, result.data);
  }
}
pages.holidays = refreshSides;

function openSideEditor(side, entry) {
  sideEditing = { side, id: entry ? String(entry.id) : "", version: entry ? entry.version : "" };
  const holiday = side === SIDES.holidays;
  $("sideTitle").textContent = (entry ? "修改" : "添加") + " · " + side.noun;
  $("holidayFields").hidden = !holiday;
  $("workdayFields").hidden = holiday;
  fillSide(side, entry ? entry.values : null);
  say($("sideMessage"), "");
  $("sideDialog").showModal();
  $("sideName").focus();
}

function fillSide(side, values) {
  const v = values || {};
  const today = $("clock").dataset.date || "";
  if (side === SIDES.holidays) {
    $("sideName").value = v.HolidayName || "";
    $("sideBegin").value = v.BeginDate || today;
    $("sideEnd").value = v.EndDate || today;
  } else {
    $("sideName").value = v.WorkdayName || "";
    $("sideDate").value = v.WorkDate || today;
    $("sideFollow").value = v.FollowWeekday || "周一";
  }
}

$("sideForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const side = sideEditing.side;
  const values = side === SIDES.holidays
    ? { HolidayName: $("sideName").value.trim(), BeginDate: $("sideBegin").value, EndDate: $("sideEnd").value }
    : { WorkdayName: $("sideName").value.trim(), WorkDate: $("sideDate").value, FollowWeekday: $("sideFollow").value };
  $("sideSave").disabled = true;
  const result = sideEditing.id
    ? await call("PUT", side.path + "/" + encodeURIComponent(sideEditing.id), { version: sideEditing.version, values })
    : await call("POST", side.path, { values });
  $("sideSave").disabled = false;
  if (result.ok) {
    $("sideDialog").close();
    say($("holidayMessage"), (result.data.text || "保存成功！").replace("提示: ", ""), true);
    delete shown[side.table];
    return refreshSides();
  }
  if (result.status === 409 && result.data && result.data.current) {
    sideEditing.version = result.data.current.version;
    fillSide(side, result.data.current.values);
  }
  say($("sideMessage"), failure(result));
});

async function setSideStatus(side, entry, status) {
  const result = await call("POST", side.path + "/" + encodeURIComponent(entry.id) + "/status", { status, version: entry.version });
  say($("holidayMessage"), result.ok ? "“" + entry.cells[1] + "”" + status : failure(result), result.ok);
  delete shown[side.table];
  refreshSides();
}

async function deleteSide(side, entry) {
  if (!confirm("确定删除" + side.noun + "“" + entry.cells[1] + "”吗？删除后不能恢复。")) return;
  const result = await call("DELETE", side.path + "/" + encodeURIComponent(entry.id) + "?version=" + encodeURIComponent(entry.version));
  say($("holidayMessage"), result.ok ? "已删除“" + entry.cells[1] + "”" : failure(result), result.ok);
  delete shown[side.table];
  refreshSides();
}

$("addHoliday").addEventListener("click", () => openSideEditor(SIDES.holidays, null));
$("addWorkday").addEventListener("click", () => openSideEditor(SIDES.workdays, null));

// 从日历文件导入: the file read here, each entry shown as added or skipped
// (with why), then imported.
let calendarText = "";
$("importCalendar").addEventListener("click", () => {
  $("calendarFile").value = "";
  calendarText = "";
  $("calendarPreview").tBodies[0].replaceChildren();
  $("calendarButton").disabled = true;
  say($("calendarMessage"), "请选择日历文件。");
  $("calendarDialog").showModal();
  $("calendarFile").focus();
});
$("calendarFile").addEventListener("change", async () => {
  const file = $("calendarFile").files[0];
  $("calendarButton").disabled = true;
  if (!file) return;
  calendarText = await file.text();
  const result = await call("POST", "/api/calendar", { ics: calendarText });
  if (!result.ok) return say($("calendarMessage"), failure(result));
  const table = $("calendarPreview");
  const labels = captions(table);
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const entry of result.data.entries) {
    const row = document.createElement("tr");
    if (entry.skip) row.className = "grey";
    const dates = entry.begin === entry.end ? entry.begin : entry.begin + " 至 " + entry.end;
    [entry.kind, entry.name, dates, entry.follow, entry.skip ? "跳过：" + entry.why : "添加"].forEach((text, i) => cell(row, text, "", labels[i]));
    body.appendChild(row);
  }
  $("calendarButton").disabled = !result.data.ready;
  say($("calendarMessage"), "将添加 " + result.data.toAdd + " 条，跳过 " + result.data.toSkip + " 条。", result.data.ready);
});
$("calendarForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  $("calendarButton").disabled = true;
  const result = await call("POST", "/api/calendar", { ics: calendarText, add: true });
  if (!result.ok) {
    $("calendarButton").disabled = false;
    return say($("calendarMessage"), "导入失败，没有写入任何内容：" + failure(result));
  }
  say($("calendarMessage"), result.data.text, true);
  delete shown.holidays;
  delete shown.workdays;
  refreshSides();
});
