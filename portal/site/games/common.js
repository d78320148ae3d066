// Shared by the games: which server the page plays on, the frame counter,
// best scores and the buttons that talk to the game hall.
"use strict";
const Kelmo = (() => {
  const params = new URLSearchParams(location.search);
  const server = Math.max(1, parseInt(params.get("server") || "1", 10) || 1);
  const serverNames = ["电信一区", "电信二区", "网通一区", "网通二区", "双线一区", "新手乐园"];
  const serverName = server <= serverNames.length ? serverNames[server - 1] : server + "区";

  function toast(text) {
    let box = document.querySelector(".toast");
    if (!box) {
      box = document.createElement("div");
      box.className = "toast";
      document.body.appendChild(box);
    }
    box.textContent = text;
    box.style.display = "block";
    clearTimeout(toast.timer);
    toast.timer = setTimeout(() => { box.style.display = "none"; }, 1800);
  }

  // Counts animation frames and shows the total and the rate of the last second.
  function frameCounter(element) {
    let frames = 0, windowFrames = 0, windowStart = performance.now(), fps = 0;
    return function tick(now) {
      ++frames;
      ++windowFrames;
      if (now - windowStart >= 1000) {
        fps = Math.round(windowFrames * 1000 / (now - windowStart));
        windowFrames = 0;
        windowStart = now;
      }
      element.textContent = "帧数 " + frames + " · " + fps + " 帧/秒";
    };
  }

  function bestScore(game) {
    const key = "kelmo.best." + game + "." + (params.get("mode") || "normal");
    return {
      get: () => parseInt(localStorage.getItem(key) || "0", 10) || 0,
      offer(score) {
        if (score > this.get()) localStorage.setItem(key, String(score));
        return this.get();
      },
    };
  }

  // The hall gives pages window.external.AddFavorite; a plain browser does not.
  function bindFavourite(button) {
    button.addEventListener("click", () => {
      if (window.external && typeof window.external.AddFavorite === "function") {
        window.external.AddFavorite(location.href);
        toast("已加入收藏的游戏");
      } else {
        toast("请在Kelmo游戏大厅里收藏本游戏");
      }
    });
  }

  function stopArrowScrolling(canvas) {
    window.addEventListener("keydown", (e) => {
      if (["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", " "].includes(e.key)) e.preventDefault();
    });
    canvas.focus();
    canvas.addEventListener("mousedown", () => canvas.focus());
  }

  return { params, server, serverName, toast, frameCounter, bestScore, bindFavourite, stopArrowScrolling };
})();
