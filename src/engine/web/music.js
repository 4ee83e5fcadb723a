// The music the bell computer allows the page ([Web] MusicDirs): listed,
// offered to the editors and the broadcast, played there as 试听, and
// uploaded into the first folder. A plan's end, and a batch's length,
// follow the chosen music's length.
"use strict";

let musicFiles = [];

async function loadMusic() {
  const result = await call("GET", "/api/music");
  if (!result.ok) return say($("musicMessage"), failure(result));
  musicFiles = result.data.files;
  const dirs = result.data.dirs.map((d) => d.path + (d.readable ? "" : "（无法读取）"));
  $("musicDirs").textContent = result.data.problem || "音乐文件夹：" + dirs.join("；") + (result.data.cut ? "（文件过多，只列出一部分）" : "");
  const list = $("musicFiles");
  list.replaceChildren();
  const select = $("emergencyFile");
  const chosen = select.value;
  select.replaceChildren();
  for (const file of musicFiles) {
    const option = document.createElement("option");
    option.value = file.path;
    option.textContent = file.name;
    list.appendChild(option);
    select.appendChild(option.cloneNode(true));
  }
  if (chosen) select.value = chosen;
  if (!unchanged("music", result.data)) renderMusic();
}

function renderMusic() {
  const table = $("music");
  const labels = captions(table);
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const file of musicFiles) {
    const row = document.createElement("tr");
    cell(row, file.name, "", labels[0]);
    cell(row, (file.size / 1048576).toFixed(1) + " MB", "", labels[1]);
    const action = cell(row, "", "action");
    if (mayRing()) {
      action.appendChild(button("试听", "small", async () => {
        const result = await call("POST", "/api/music/play", { path: file.path });
        say($("musicMessage"), result.ok ? "正在本机试听：" + file.name + "（点“停止”结束）" : failure(result), result.ok);
      }));
    }
    body.appendChild(row);
  }
  $("musicEmpty").hidden = musicFiles.length > 0;
}
pages.music = loadMusic;

// The music's length in seconds (rounded up), when the page may measure it.
async function musicSeconds(path) {
  if (!musicFiles.some((f) => f.path === path)) return 0;
  const result = await call("GET", "/api/music/length?path=" + encodeURIComponent(path));
  return result.ok ? Math.ceil(result.data.lengthMs / 1000) : 0;
}

$("planMusic").addEventListener("change", async () => {
  const seconds = await musicSeconds($("planMusic").value.trim());
  if (seconds > 0) {
    $("planEnd").value = TIME(SECONDS(fullTime($("planBegin").value)) + seconds);
    showDuration();
  }
});
$("batchMusic").addEventListener("change", async () => {
  const seconds = await musicSeconds($("batchMusic").value.trim());
  if (seconds > 0) $("batchLength").value = String(seconds);
});
for (const id of ["addPlan", "batchAdd", "emergencyButton"]) $(id).addEventListener("click", loadMusic);
document.addEventListener("click", (event) => {
  if (event.target.closest && event.target.closest("#plans button")) loadMusic();
});

$("uploadForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const file = $("uploadFile").files[0];
  if (!file) return say($("musicMessage"), "请选择 MP3 文件。");
  $("uploadButton").disabled = true;
  say($("musicMessage"), "正在上传……", true);
  let result;
  try {
    const response = await fetch("/api/music", {
      method: "POST", credentials: "same-origin", body: file,
      headers: { "X-Jiyin-CSRF": "1", "Content-Type": "audio/mpeg", "X-File-Name": encodeURIComponent(file.name) },
    });
    let data = null;
    try { data = await response.json(); } catch (e) { data = null; }
    result = { ok: response.ok, status: response.status, data };
  } catch (e) {
    result = { ok: false, status: 0, data: { error: "上传中断。" } };
  }
  $("uploadButton").disabled = false;
  say($("musicMessage"), result.ok ? "已上传：" + result.data.path : failure(result), result.ok);
  if (result.ok) $("uploadFile").value = "";
  delete shown.music;
  loadMusic();
});
