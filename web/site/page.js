// The page around the game: the canvas's portrait box, the save folder in the browser's own
// storage (IndexedDB), sound that starts on the first touch, the back gesture, and the offline
// copy. The game calls Module.catcrowdSaved after each save and Module.catcrowdFirstPicture once.
"use strict";

var catcrowdPage = { loadStart: performance.now(), firstPicture: null, syncing: false,
                     syncAgain: false, lastSync: null, stopped: null };

(function () {
  var canvas = document.getElementById("canvas");
  var status = document.getElementById("status");
  var query = new URLSearchParams(window.location.search);

  // Phones in portrait fill their screen; wider windows show the game as a 9:16 column.
  function box() {
    var w = window.innerWidth;
    var h = window.innerHeight;
    if (w * 4 > h * 3) {
      w = Math.floor(h * 9 / 16);
    }
    return { width: w, height: h };
  }

  function fitCanvas() {
    var b = box();
    canvas.style.width = b.width + "px";
    canvas.style.height = b.height + "px";
  }
  fitCanvas();
  // Before SDL's own handler, which reads the canvas's CSS size.
  window.addEventListener("resize", fitCanvas);

  // ?stage=Normal opens a stage as --stage does; ?lang and ?seed as on the command line.
  var args = [];
  [["stage", "--stage"], ["lang", "--lang"], ["seed", "--seed"]].forEach(function (pair) {
    if (query.has(pair[0])) {
      args.push(pair[1], query.get(pair[0]));
    }
  });

  function syncSave() {
    if (catcrowdPage.syncing) {
      catcrowdPage.syncAgain = true;
      return;
    }
    catcrowdPage.syncing = true;
    FS.syncfs(false, function (error) {
      catcrowdPage.syncing = false;
      if (error) {
        console.log("web: the save folder could not be stored: " + error);
      } else {
        catcrowdPage.lastSync = performance.now();
      }
      if (catcrowdPage.syncAgain) {
        catcrowdPage.syncAgain = false;
        syncSave();
      }
    });
  }

  function call(name, types, values) {
    if (Module.calledRun && !catcrowdPage.stopped) {
      Module.ccall(name, null, types, values);
    }
  }

  function resumeSound() {
    var sdl = Module.SDL2;
    var context = sdl && sdl.audioContext;
    if (context && context.state === "suspended") {
      context.resume();
    }
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    catcrowdRenderer: query.get("renderer") || "webgl",
    catcrowdBox: box,
    catcrowdSaved: syncSave,
    catcrowdFirstPicture: function () {
      catcrowdPage.firstPicture = performance.now();
      status.style.display = "none";
      keepOfflineCopy();
    },
    catcrowdStopped: function (why) {
      catcrowdPage.stopped = why;
      status.textContent = "The game stopped: " + why;
      status.style.display = "block";
    },
    preRun: [function () {
      FS.mkdir("/save");
      FS.mount(IDBFS, {}, "/save");
      Module.addRunDependency("save");
      FS.syncfs(true, function (error) {
        if (error) {
          console.log("web: the save folder could not be read: " + error);
        }
        Module.removeRunDependency("save");
      });
    }],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.log(text); }
  };

  ["pointerup", "touchend", "keydown"].forEach(function (type) {
    window.addEventListener(type, resumeSound, true);
  });

  function hidden(isHidden) {
    call("catcrowd_web_hidden", ["number"], [isHidden ? 1 : 0]);
    if (isHidden && Module.calledRun) {
      syncSave();
    }
  }
  document.addEventListener("visibilitychange", function () {
    hidden(document.visibilityState === "hidden");
  });
  window.addEventListener("pagehide", function () { hidden(true); });

  // The browser's back gesture is the game's back key: one history entry is kept in hand.
  history.replaceState({ catcrowd: "root" }, "");
  history.pushState({ catcrowd: "game" }, "");
  window.addEventListener("popstate", function () {
    history.pushState({ catcrowd: "game" }, "");
    call("catcrowd_web_back", [], []);
  });

  // The offline copy is fetched once the game shows, not while it loads.
  function keepOfflineCopy() {
    if ("serviceWorker" in navigator && !query.has("nocache")) {
      navigator.serviceWorker.register("service_worker.js").catch(function (error) {
        console.log("web: no offline copy: " + error);
      });
    }
  }
})();
