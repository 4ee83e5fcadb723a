// 分机: the followers of this centre and how each is (在线 / 离线, the
// bundle it rings, its clock, its last bell, its problems); a broadcast for
// them (值班); which groups a plan is for (管理员).
"use strict";

let followerGroups = [];

function followerState(f) {
  if (f.state !== "在线") return f.state;
  return f.flags && f.flags.length ? "在线 · " + f.flags.join("，") : "在线";
}

async function refreshFollowers() {
  const result = await call("GET", "/api/followers");
  if (!result.ok) return;
  const rows = result.data.followers || [];
  const body = $("followers").tBodies[0];
  const labels = captions($("followers"));
  body.replaceChildren();
  for (const f of rows) {
    const row = document.createElement("tr");
    cell(row, f.name, "", labels[0]);
    cell(row, f.group, "", labels[1]);
    cell(row, followerState(f), f.state === "在线" && !(f.flags || []).length ? "" : "status status-已错过", labels[2]);
    cell(row, f.version ? "版本 " + f.version + "（" + f.published + "）" + (f.stale ? "，方案过期" : "") : "", "", labels[3]);
    cell(row, f.clockOffsetMs === undefined ? "" : (f.clockOffsetMs / 1000).toFixed(1) + " 秒", "", labels[4]);
    const bell = f.lastBell || {};
    cell(row, bell.name ? bell.time + " " + bell.name + (bell.delayMs !== undefined ? "（晚 " + bell.delayMs + " 毫秒）" : "") : "", "", labels[5]);
    cell(row, (f.problems || []).join("；"), "", labels[6]);
    body.appendChild(row);
  }
  $("followersEmpty").hidden = rows.length > 0;
  const groups = [...new Set(rows.map((f) => f.group))].sort();
  if (groups.join() !== followerGroups.join()) {
    followerGroups = groups;
    const box = $("followerEmergencyGroups");
    box.replaceChildren(box.querySelector("legend") || document.createElement("legend"));
    for (const group of groups) {
      const label = document.createElement("label");
      const check = document.createElement("input");
      check.type = "checkbox";
      check.value = group;
      label.append(check, group);
      box.appendChild(label);
    }
  }
}
pages.followers = refreshFollowers;

$("followerEmergencyForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const text = $("followerEmergencyText").value.trim();
  if (!text) return say($("followerEmergencyMessage"), "请输入播报文字");
  const groups = [...document.querySelectorAll("#followerEmergencyGroups input:checked")].map((c) => c.value);
  if (!confirm("分机将停止正在播放的计划，紧急广播“" + text.slice(0, 40) + "”（" + (groups.length ? groups.join("、") : "全部分机") + "），确定吗？")) return;
  const result = await call("POST", "/api/followers/emergency", { text, groups });
  say($("followerEmergencyMessage"), result.ok ? "已发往分机。" : failure(result), result.ok);
});
$("followerEmergencyStop").addEventListener("click", async () => {
  const result = await call("DELETE", "/api/followers/emergency");
  say($("followerEmergencyMessage"), result.ok ? "分机的紧急广播已停止。" : failure(result), result.ok);
});
$("planGroupsForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const groups = $("planGroupsList").value.split(/[,，、\s]+/).filter((g) => g);
  const result = await call("PUT", "/api/plans/" + encodeURIComponent($("planGroupsId").value.trim()) + "/groups", { groups });
  say($("planGroupsMessage"), result.ok ? result.data.text || "已保存" : failure(result), result.ok);
});
