// The four plan lists as the window shows them, with 添加, 修改, 复制,
// 启用/禁用, 删除, 批量添加, 导入计划 and 导出计划. A change names the
// version it was made on; the engine refuses it when someone changed the
// plan meanwhile, and the editor then shows the plan as it is now.
"use strict";

let planKind = "每天定时播放";
let planRows = [];
// The plan the editor is open on: its ID (empty when adding) and version.
let editing = { id: "", version: "", kind: "" };

const SECONDS = (text) => {
  const [h, m, s] = (text || "").split(":").map(Number);
  return (h || 0) * 3600 + (m || 0) * 60 + (s || 0);
};
const TIME = (seconds) => {
  const t = Math.max(0, Math.min(86399, seconds));
  return [Math.floor(t / 3600), Math.floor((t % 3600) / 60), t % 60].map((n) => String(n).padStart(2, "0")).join(":");
};
// A time input's value with its seconds ("08:00" → "08:00:00").
const fullTime = (value) => (value && value.length === 5 ? value + ":00" : value || "");

function renderPlans(data) {
  renderList($("plans"), data.columns, data.rows, mayManage() ? (plan) => {
    const enabled = plan.status === "已启用";
    return [
      button("修改", "small", () => openPlanEditor(plan, false)),
      button("复制", "small quiet", () => openPlanEditor(plan, true)),
      button(enabled ? "禁用" : "启用", "small quiet", () => setPlanStatus(plan, enabled ? "已禁用" : "已启用")),
      button("删除", "small danger", () => deletePlan(plan)),
    ];
  } : null);
  $("plansEmpty").hidden = data.rows.length > 0;
}

async function refreshPlans() {
  const result = await call("GET", "/api/plans?kind=" + encodeURIComponent(planKind));
  if (!result.ok) return say($("planMessage"), failure(result));
  planRows = result.data.rows;
  if (unchanged("plans", result.data)) return;
  renderPlans(result.data);
}
pages.plans = refreshPlans;

function showKind(kind) {
  planKind = kind;
  for (const tab of document.querySelectorAll(".kind-tab")) tab.setAttribute("aria-pressed", String(tab.dataset.kind === kind));
  $("batchAdd").hidden = !(kind === "每天定时播放" || kind === "每周定时播放");
  delete shown.plans;
  say($("planMessage"), "");
  refreshPlans();
}
for (const tab of document.querySelectorAll(".kind-tab")) tab.addEventListener("click", () => showKind(tab.dataset.kind));

// The editor: the fields of the plan's kind, filled from `plan` (none: a new one).
function fillPlanForm(kind, values) {
  for (const row of document.querySelectorAll("#planForm .kind-only")) row.hidden = row.dataset.kind !== kind;
  const v = values || {};
  $("planName").value = v.PlanName || "";
  $("planDate").value = kind === "一次性定时播放" ? v.PlayDate || $("clock").dataset.date || "" : "";
  const days = v.Weekdays || [1, 2, 3, 4, 5];
  for (const box of document.querySelectorAll("input[name=weekday]")) box.checked = days.includes(Number(box.value));
  $("planMonthDay").value = v.MonthDay || "1";
  $("planBegin").value = v.BeginTime || "08:00:00";
  $("planEnd").value = v.EndTime || "08:00:30";
  const spoken = !!v.SpeechText;
  document.querySelector("input[name=content][value=" + (spoken ? "speech" : "music") + "]").checked = true;
  $("planMusic").value = spoken ? "" : v.MusicUrl || "";
  $("planSpeech").value = v.SpeechText || "";
  $("planSpeechRepeat").value = v.SpeechRepeat || "1";
  $("planOutput").value = v.Output || "";
  $("planChannel").value = v.Channel || "双声道";
  $("planFade").value = v.FadeOutSeconds || "0";
  $("planChime").value = v.Chime || "";
  // A one-off plan rings on its date, whatever the timetable.
  $("schemeRow").hidden = kind === "一次性定时播放";
  $("planScheme").value = v.Scheme || "";
  schemeOptions($("planScheme"), true);
  $("planScheme").value = v.Scheme || "";
  $("planRotation").value = v.Rotation || "";
  editing.anchor = v.RotationAnchor || "";
  const limited = !!v.LimitBeginDate && v.LimitBeginDate !== "不限制";
  $("planLimit").checked = limited;
  $("planLimitBegin").value = limited ? v.LimitBeginDate : "";
  $("planLimitEnd").value = limited ? v.LimitEndDate : "";
  contentChanged();
  limitChanged();
  showDuration();
}

async function openPlanEditor(plan, copy) {
  await loadSchemes();
  editing = { id: plan && !copy ? String(plan.id) : "", version: plan && !copy ? plan.version : "", kind: planKind };
  $("planTitle").textContent = (plan ? (copy ? "复制" : "修改") : "添加") + " · " + planKind;
  fillPlanForm(planKind, plan ? plan.plan : null);
  say($("planFormMessage"), "");
  $("planDialog").showModal();
  $("planName").focus();
}

function contentChanged() {
  const spoken = document.querySelector("input[name=content]:checked").value === "speech";
  $("musicRow").hidden = spoken;
  $("speechRow").hidden = !spoken;
}
function limitChanged() {
  $("planLimitBegin").disabled = $("planLimitEnd").disabled = !$("planLimit").checked;
}
function showDuration() {
  const length = SECONDS(fullTime($("planEnd").value)) - SECONDS(fullTime($("planBegin").value));
  $("planDuration").textContent = length > 0 ? "持续时长: " + TIME(length) : "【结束时间】必须大于【开始时间】";
}

// The end follows the begin: a bell keeps its length when it is moved.
let lastBegin = "";
$("planBegin").addEventListener("focus", () => { lastBegin = fullTime($("planBegin").value); });
$("planBegin").addEventListener("change", () => {
  const length = SECONDS(fullTime($("planEnd").value)) - SECONDS(lastBegin);
  if (lastBegin && length > 0) $("planEnd").value = TIME(SECONDS(fullTime($("planBegin").value)) + length);
  lastBegin = fullTime($("planBegin").value);
  showDuration();
});
$("planEnd").addEventListener("change", showDuration);
for (const radio of document.querySelectorAll("input[name=content]")) radio.addEventListener("change", contentChanged);
$("planLimit").addEventListener("change", limitChanged);
for (let day = 1; day <= 31; day++) {
  const option = document.createElement("option");
  option.textContent = String(day);
  $("planMonthDay").appendChild(option);
}

function planFromForm(kind) {
  const spoken = document.querySelector("input[name=content]:checked").value === "speech";
  const plan = {
    PlanName: $("planName").value.trim(),
    BeginTime: fullTime($("planBegin").value),
    EndTime: fullTime($("planEnd").value),
    MusicUrl: spoken ? "" : $("planMusic").value.trim(),
    SpeechText: spoken ? $("planSpeech").value.trim() : "",
    SpeechRepeat: spoken ? Number($("planSpeechRepeat").value) || 1 : 1,
    Output: $("planOutput").value.trim(),
    Channel: $("planChannel").value,
    FadeOutSeconds: String($("planFade").value || "0"),
    Chime: $("planChime").value.trim(),
    LimitBeginDate: $("planLimit").checked ? $("planLimitBegin").value : "不限制",
    LimitEndDate: $("planLimit").checked ? $("planLimitEnd").value : "不限制",
  };
  if (kind === "一次性定时播放") plan.PlayDate = $("planDate").value;
  else {
    plan.Scheme = $("planScheme").value;
    plan.Rotation = $("planRotation").value;
    plan.RotationAnchor = plan.Rotation ? editing.anchor || "" : "";
  }
  if (kind === "每周定时播放") plan.Weekdays = Array.from(document.querySelectorAll("input[name=weekday]:checked")).map((b) => Number(b.value));
  if (kind === "每月定时播放") plan.MonthDay = $("planMonthDay").value;
  return plan;
}

$("planForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const plan = planFromForm(editing.kind);
  if (!plan.PlanName) return say($("planFormMessage"), "请填写计划名称");
  if (editing.kind === "每周定时播放" && !plan.Weekdays.length) return say($("planFormMessage"), "请至少选择一天");
  // 保存 waits for the answer, so a plan cannot go twice.
  $("planSave").disabled = true;
  const result = editing.id
    ? await call("PUT", "/api/plans/" + encodeURIComponent(editing.id), { version: editing.version, plan })
    : await call("POST", "/api/plans", { kind: editing.kind, plan });
  $("planSave").disabled = false;
  if (result.ok) {
    $("planDialog").close();
    say($("planMessage"), (result.data.text || "保存成功！").replace("提示: ", ""), true);
    delete shown.plans;
    return refreshPlans();
  }
  if (result.status === 409 && result.data && result.data.current) {
    // Someone changed it meanwhile: the plan as it is now, to change again.
    const current = result.data.current;
    editing.version = current.version;
    fillPlanForm(editing.kind, current.plan);
  }
  say($("planFormMessage"), failure(result));
});

async function setPlanStatus(plan, status) {
  const result = await call("POST", "/api/plans/" + encodeURIComponent(plan.id) + "/status", { status, version: plan.version });
  say($("planMessage"), result.ok ? "“" + plan.plan.PlanName + "”" + status : failure(result), result.ok);
  delete shown.plans;
  refreshPlans();
}

async function deletePlan(plan) {
  if (!confirm("确定删除计划“" + plan.plan.PlanName + "”吗？删除后不能恢复。")) return;
  const result = await call("DELETE", "/api/plans/" + encodeURIComponent(plan.id) + "?version=" + encodeURIComponent(plan.version));
  say($("planMessage"), result.ok ? "已删除“" + plan.plan.PlanName + "”" : failure(result), result.ok);
  delete shown.plans;
  refreshPlans();
}

$("addPlan").addEventListener("click", () => openPlanEditor(null, false));
$("exportPlans").addEventListener("click", () => download("/api/plans.csv", "播放计划.csv", $("planMessage")));

// 批量添加: the same lines as the window's dialog, previewed with each
// line's problem, then added all or none.
function batchBody(add) {
  return {
    kind: $("batchKind").value,
    days: Array.from(document.querySelectorAll("input[name=batchDay]:checked")).map((b) => Number(b.value)),
    music: $("batchMusic").value.trim(),
    output: $("batchOutput").value.trim(),
    scheme: $("batchScheme").value,
    rotation: $("batchRotation").value,
    length: Number($("batchLength").value) || 0,
    lines: $("batchLines").value,
    add,
  };
}
function batchKindChanged() {
  for (const box of document.querySelectorAll("input[name=batchDay]")) box.disabled = $("batchKind").value !== "每周定时播放";
}
function showBatchRows(rows) {
  const table = $("batchPreview");
  const labels = captions(table);
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const line of rows || []) {
    const row = document.createElement("tr");
    [line.line, line.begin, line.end, line.name, line.problem].forEach((text, i) => cell(row, text, i === 4 && text ? "problem" : "", labels[i]));
    body.appendChild(row);
  }
}
async function batchPreview() {
  const result = await call("POST", "/api/plans/batch", batchBody(false));
  if (!result.ok) return say($("batchMessage"), failure(result));
  showBatchRows(result.data.rows);
  say($("batchMessage"), result.data.text.replace("提示: ", ""), result.data.ready);
  return result.data.ready;
}
$("batchAdd").addEventListener("click", async () => {
  $("batchKind").value = planKind === "每周定时播放" ? "每周定时播放" : "每天定时播放";
  batchKindChanged();
  showBatchRows([]);
  say($("batchMessage"), "");
  await loadSchemes();
  $("batchDialog").showModal();
  $("batchMusic").focus();
});
$("batchKind").addEventListener("change", batchKindChanged);
$("batchPreviewButton").addEventListener("click", batchPreview);
$("batchForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  if (!(await batchPreview())) return;
  $("batchAddButton").disabled = true;
  const result = await call("POST", "/api/plans/batch", batchBody(true));
  $("batchAddButton").disabled = false;
  if (!result.ok) {
    if (result.data && result.data.rows) showBatchRows(result.data.rows);
    if (result.data && result.data.problems) {
      const cells = $("batchPreview").tBodies[0].rows;
      result.data.problems.forEach((problem, i) => { if (problem && cells[i]) cells[i].cells[4].textContent = problem; });
    }
    return say($("batchMessage"), "未添加任何计划：" + failure(result));
  }
  const count = $("batchPreview").tBodies[0].rows.length;
  say($("batchMessage"), "已添加 " + count + " 个计划。", true);
  planKind = $("batchKind").value;
  showKind(planKind);
});

// 导入计划: the file read here, previewed by the engine with each row's
// problem, imported all or none.
let importText = "";
$("importPlans").addEventListener("click", () => {
  $("importFile").value = "";
  importText = "";
  $("importPreview").tBodies[0].replaceChildren();
  $("importButton").disabled = true;
  say($("importMessage"), "请选择计划文件。");
  $("importDialog").showModal();
  $("importFile").focus();
});
$("importFile").addEventListener("change", async () => {
  const file = $("importFile").files[0];
  $("importButton").disabled = true;
  if (!file) return;
  importText = await file.text();
  const result = await call("POST", "/api/plans/import", { csv: importText });
  if (!result.ok) return say($("importMessage"), failure(result));
  const table = $("importPreview");
  const labels = captions(table);
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const plan of result.data.rows) {
    const row = document.createElement("tr");
    [plan.line, plan.PlanType, plan.PlanName, plan.PlayDate, plan.BeginTime + "-" + plan.EndTime, plan.problem].forEach((text, i) =>
      cell(row, text, i === 5 && text ? "problem" : "", labels[i]));
    body.appendChild(row);
  }
  $("importButton").disabled = !result.data.ready;
  say($("importMessage"), result.data.text, result.data.ready);
});
$("importForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  $("importButton").disabled = true;
  const result = await call("POST", "/api/plans/import", { csv: importText, add: true });
  if (!result.ok) {
    $("importButton").disabled = false;
    return say($("importMessage"), "导入失败，没有写入任何内容：" + failure(result));
  }
  say($("importMessage"), (result.data.text || "导入完成。").replace("提示: ", ""), true);
  delete shown.plans;
  refreshPlans();
});
