// Stands in for the page until it is built: starts the engine through the
// shell's bridge and shows what came back.
const root = document.getElementById("root");
const logo = document.createElement("img");
logo.src = "/logo.png";
logo.alt = "Vonta";
const heading = document.createElement("h1");
heading.textContent = "Vonta";
const status = document.createElement("p");
status.id = "status";
status.textContent = "Loading engine…";
root.append(logo, heading, status);

Promise.resolve()
  .then(() => window.vontaBridge.invoke("init_tts", {}))
  .then((answer) => { status.textContent = "Engine: " + answer; })
  .catch((error) => { status.textContent = "Engine init failed: " + String(error); });
