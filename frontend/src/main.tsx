import { render } from "preact";
import "./styles/index.css";
import { BrowserWindow } from "./views/BrowserWindow";
import { windowKind } from "./windowKind";

async function start(): Promise<void> {
  const root = document.getElementById("root");
  if (!root) throw new Error("The page has no #root element.");
  switch (windowKind(location.search)) {
    case "make-app": {
      const { MakeAppWindow } = await import("./dialogs/MakeAppWindow");
      render(<MakeAppWindow />, root);
      return;
    }
    case "update": {
      const { UpdateWindow } = await import("./dialogs/UpdateWindow");
      render(<UpdateWindow />, root);
      return;
    }
    default:
      render(<BrowserWindow />, root);
  }
}

void start();
