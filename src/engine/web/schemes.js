// 作息方案: the school's timetables, the dates each applies on, a day
// switched (a rainy day, an exam day) and the first week the rotations
// count from. 值班 may switch a day; the rest is the 管理员's. The plan
// editor and 批量添加 take their timetable and rotation from here too.
"use strict";

let schemeData = null;

function schemeOptions(select, withNone) {
  const chosen = select.value;
  select.replaceChildren();
  if (withNone) select.appendChild(new Option("全部方案（不限）", ""));
  for (const s of (schemeData && schemeData.schemes) || []) select.appendChild(new Option(s.name, s.name));
  if (chosen && ![...select.options].some((o) => o.value === chosen)) select.appendChild(new Option(chosen + "（不存在）", chosen));
  select.value = chosen;
}

// "今日作息：冬季作息（默认方案），第 2 周"; none when the school has no timetables.
function schemeLine(day) {
  if (!day || !day.scheme) return "";
  return day.scheme + "（" + day.schemeWhy + "）" + (day.week ? "，第 " + day.week + " 周" : "");
}

async function loadSchemes() {
  const result = await call("GET", "/api/schemes");
  if (!result.ok) return say($("schemeMessage"), failure(result));
  schemeData = result.data;
  for (const select of [$("planScheme"), $("batchScheme")]) schemeOptions(select, true);
  for (const select of [$("switchScheme"), $("rangeScheme")]) schemeOptions(select, false);
}

async function editScheme(edit, done) {
  const result = await call("POST", "/api/schemes", edit);
  say($("schemeMessage"), result.ok ? result.data.text || done || "已保存" : failure(result), result.ok);
  if (result.ok) delete shown.schemes;
  await refreshSchemes();
  return result;
}

function renderSchemes() {
  const today = schemeData.today || {};
  $("schemeToday").textContent = today.scheme ? "今天：" + schemeLine(today) : "今天没有适用的作息方案。";
  const body = $("schemes").tBodies[0];
  const labels = captions($("schemes"));
  body.replaceChildren();
  for (const s of schemeData.schemes) {
    const row = document.createElement("tr");
    cell(row, s.name, "", labels[0]);
    cell(row, s.default ? "是" : "", "", labels[1]);
    cell(row, String(s.plans), "", labels[2]);
    cell(row, s.note, "", labels[3]);
    const actions = cell(row, "", "action");
    if (mayManage()) {
      if (!s.default) actions.appendChild(button("设为默认", "small quiet", () => editScheme({ do: "default", scheme: s.name })));
      actions.appendChild(button("改名", "small quiet", () => {
        const name = prompt("“" + s.name + "”的新名称", s.name);
        if (name !== null) editScheme({ do: "rename", scheme: s.name, name });
      }));
      actions.appendChild(button("复制", "small quiet", () => {
        const name = prompt("复制“" + s.name + "”及其 " + s.plans + " 个计划，新方案的名称", s.name + "（副本）");
        if (name !== null) editScheme({ do: "copy", scheme: s.name, name });
      }));
      actions.appendChild(button("平移…", "small quiet", () => shiftScheme(s)));
      actions.appendChild(button("删除", "small danger", () => {
        const kept = s.plans ? "\n它的 " + s.plans + " 个计划会保留，但不再播放，直到改为其他作息方案。" : "";
        if (confirm("删除作息方案“" + s.name + "”及其日期范围和当日切换吗？" + kept)) editScheme({ do: "delete", scheme: s.name });
      }));
    }
    body.appendChild(row);
  }
  $("schemesEmpty").hidden = schemeData.schemes.length > 0;
  const switches = $("switches").tBodies[0];
  switches.replaceChildren();
  for (const s of schemeData.switches) {
    const row = document.createElement("tr");
    cell(row, s.date, "", "日期");
    cell(row, s.scheme, "", "作息方案");
    switches.appendChild(row);
  }
  const ranges = $("ranges").tBodies[0];
  ranges.replaceChildren();
  for (const r of schemeData.ranges) {
    const row = document.createElement("tr");
    cell(row, r.scheme, "", "作息方案");
    cell(row, r.begin, "", "开始日期");
    cell(row, r.end, "", "结束日期");
    const actions = cell(row, "", "action");
    if (mayManage()) actions.appendChild(button("删除", "small danger", () => editScheme({ do: "unrange", id: r.id })));
    ranges.appendChild(row);
  }
  $("anchorDate").value = schemeData.anchor || "";
  for (const id of ["switchDate", "rangeBegin", "rangeEnd"]) if (!$(id).value) $(id).value = today.date || "";
}

async function shiftScheme(s) {
  const text = prompt("把“" + s.name + "”的全部计划推后多少分钟？（负数为提前）", "30");
  if (text === null) return;
  const minutes = Number(text);
  if (!Number.isInteger(minutes) || minutes === 0) return say($("schemeMessage"), "请输入不为 0 的整数分钟数");
  const preview = await call("POST", "/api/schemes", { do: "shift", scheme: s.name, minutes, apply: false });
  const lines = (preview.data && preview.data.problems) || [];
  const head = preview.data ? preview.data.text || preview.data.error || "" : failure(preview);
  if (!confirm(head + "\n\n" + lines.join("\n") + "\n\n确定平移吗？")) return;
  editScheme({ do: "shift", scheme: s.name, minutes, apply: true });
}

// The make-up workdays, for the week each rings as.
async function loadMakeUpDays() {
  const result = await call("GET", "/api/workdays");
  if (!result.ok) return;
  const select = $("makeUpDay");
  const chosen = select.value;
  select.replaceChildren();
  for (const row of result.data.rows) select.appendChild(new Option(row.values.WorkdayName + " " + row.values.WorkDate, String(row.id)));
  if (chosen) select.value = chosen;
  showMakeUpWeek();
}
function showMakeUpWeek() {
  const chosen = Number($("makeUpDay").value);
  const entry = ((schemeData && schemeData.makeUpWeeks) || []).find((m) => m.id === chosen);
  $("makeUpWeek").value = entry ? entry.week : 0;
}

async function refreshSchemes() {
  await loadSchemes();
  if (mayManage()) await loadMakeUpDays();
  if (!schemeData || unchanged("schemes", schemeData)) return;
  renderSchemes();
}
pages.schemes = refreshSchemes;

$("schemeAddForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const result = await editScheme({ do: "add", name: $("schemeName").value });
  if (result.ok) $("schemeName").value = "";
});
$("switchForm").addEventListener("submit", (event) => {
  event.preventDefault();
  editScheme({ do: "switch", scheme: $("switchScheme").value, begin: $("switchDate").value });
});
$("clearSwitch").addEventListener("click", () => editScheme({ do: "unswitch", begin: $("switchDate").value }));
$("rangeForm").addEventListener("submit", (event) => {
  event.preventDefault();
  editScheme({ do: "range", scheme: $("rangeScheme").value, begin: $("rangeBegin").value, end: $("rangeEnd").value });
});
$("anchorForm").addEventListener("submit", (event) => {
  event.preventDefault();
  editScheme({ do: "anchor", begin: $("anchorDate").value });
});

// 导入课程表: a classroom app's CSES file, previewed as the bells it gives,
// then imported into its timetable all or none.
async function csesBody(add) {
  const file = $("csesFile").files[0];
  if (!file) return null;
  return { yaml: await file.text(), scheme: $("csesScheme").value.trim(), startMusic: $("csesStart").value.trim(),
           endMusic: $("csesEnd").value.trim(), length: Number($("csesLength").value) || 10, add };
}
$("importCses").addEventListener("click", () => {
  say($("csesMessage"), "");
  $("csesPreview").tBodies[0].replaceChildren();
  $("csesButton").disabled = true;
  $("csesDialog").showModal();
});
$("csesFile").addEventListener("change", () => {
  const file = $("csesFile").files[0];
  if (file && !$("csesScheme").value) $("csesScheme").value = file.name.replace(/\.[^.]*$/, "");
});
$("csesPreviewButton").addEventListener("click", async () => {
  const body = await csesBody(false);
  if (!body) return say($("csesMessage"), "请选择课程表文件");
  const result = await call("POST", "/api/schemes/cses", body);
  const rows = $("csesPreview").tBodies[0];
  rows.replaceChildren();
  if (!result.ok) {
    $("csesButton").disabled = true;
    return say($("csesMessage"), failure(result));
  }
  for (const plan of result.data.plans) {
    const row = document.createElement("tr");
    [plan.time, plan.name, plan.days, plan.rotation || "每周"].forEach((text, i) => cell(row, text, "", ["时间", "名称", "星期", "轮换"][i]));
    rows.appendChild(row);
  }
  const warnings = result.data.warnings.length ? "（" + result.data.warnings.join("；") + "）" : "";
  say($("csesMessage"), "共 " + result.data.plans.length + " 个计划" + warnings, true);
  $("csesButton").disabled = result.data.plans.length === 0;
});
$("csesForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const body = await csesBody(true);
  if (!body) return say($("csesMessage"), "请选择课程表文件");
  const result = await call("POST", "/api/schemes/cses", body);
  const problems = (result.data && result.data.problems || []).filter((p) => p);
  say($("csesMessage"), result.ok ? result.data.text : failure(result) + (problems.length ? "：" + problems[0] : ""), result.ok);
  if (result.ok) {
    $("csesButton").disabled = true;
    delete shown.schemes;
    refreshSchemes();
  }
});
$("makeUpDay").addEventListener("change", showMakeUpWeek);
$("makeUpForm").addEventListener("submit", (event) => {
  event.preventDefault();
  if (!$("makeUpDay").value) return say($("schemeMessage"), "还没有调休上班日");
  editScheme({ do: "makeup", id: Number($("makeUpDay").value), week: Number($("makeUpWeek").value) || 0 });
});
