// The zpp-lsp the extension starts: the one it bundles for this platform
// (bin/linux-x64/zpp-lsp, bin/win32-x64/zpp-lsp.exe, ...) or zpp.server.path.
// A server that cannot be started gives one message naming the path tried;
// one that keeps stopping is restarted a few times, then left stopped with
// one message.
import * as fs from 'fs';
import * as path from 'path';
import * as vscode from 'vscode';
import {
  CloseAction, DocumentSelector, ErrorAction, ErrorHandler, LanguageClient, LanguageClientOptions, ServerOptions,
} from 'vscode-languageclient/node';
import { isZppOutput, selectorOf, ZppFolder } from './scope';

const restartLimit = 4; // restarts allowed within restartWindowMs
const restartWindowMs = 3 * 60 * 1000;

export function bundledServerPath(context: vscode.ExtensionContext): string {
  const name = process.platform === 'win32' ? 'zpp-lsp.exe' : 'zpp-lsp';
  return context.asAbsolutePath(path.join('bin', `${process.platform}-${process.arch}`, name));
}

export function serverPath(context: vscode.ExtensionContext): string {
  const configured = vscode.workspace.getConfiguration('zpp').get<string>('server.path', '').trim();
  return configured !== '' ? configured : bundledServerPath(context);
}

// Gives the bundled server back its executable bit, should unpacking the
// extension have dropped it; a server that is not there is left to
// unusableBecause to tell.
export function makeExecutable(serverPath: string): void {
  if (process.platform === 'win32') return;
  try {
    const mode = fs.statSync(serverPath).mode;
    if ((mode & 0o111) !== 0o111) fs.chmodSync(serverPath, mode | 0o755);
  } catch {
    // told by unusableBecause
  }
}

// Returns why the program at serverPath cannot be started, or undefined.
export function unusableBecause(serverPath: string): string | undefined {
  try {
    const stat = fs.statSync(serverPath);
    if (!stat.isFile()) return 'is not a file';
    if (process.platform !== 'win32') fs.accessSync(serverPath, fs.constants.X_OK);
    return undefined;
  } catch (error) {
    const code = (error as NodeJS.ErrnoException).code;
    return code === 'ENOENT' ? 'does not exist' : code === 'EACCES' ? 'is not executable' : String(error);
  }
}

// The run settings the server takes as initialization options.
function initializationOptions(): object {
  const settings = vscode.workspace.getConfiguration('zpp');
  const options: { directory?: string; includeDirs?: string[] } = {};
  const directory = settings.get<string>('directory', '').trim();
  const includeDirs = settings.get<string[]>('includeDirs', []);
  if (directory !== '') options.directory = directory;
  if (includeDirs.length > 0) options.includeDirs = includeDirs;
  return options;
}

class RestartingErrorHandler implements ErrorHandler {
  private restarts: number[] = [];

  constructor(private readonly serverPath: string, private readonly log: vscode.OutputChannel) {}

  error(): { action: ErrorAction } {
    return { action: ErrorAction.Continue };
  }

  closed(): { action: CloseAction; handled: boolean } {
    const now = Date.now();
    this.restarts = this.restarts.filter((at) => now - at < restartWindowMs);
    if (this.restarts.length < restartLimit) {
      this.restarts.push(now);
      this.log.appendLine(`zpp-lsp stopped; restarting it (${this.restarts.length} of ${restartLimit})`);
      return { action: CloseAction.Restart, handled: true };
    }
    void vscode.window.showErrorMessage(
      `zpp: the language server ${this.serverPath} stopped ${restartLimit + 1} times and is not started again. ` +
      'Run "zpp: Restart Server" to start it; "zpp: Show Log" shows what it said.');
    return { action: CloseAction.DoNotRestart, handled: true };
  }
}

export function createClient(serverPath: string, folders: ZppFolder[], log: vscode.OutputChannel): LanguageClient {
  const serverOptions: ServerOptions = { command: serverPath, args: [] };
  const skipOutputs = <T>(document: vscode.TextDocument, next: (document: vscode.TextDocument) => T) =>
    isZppOutput(document) ? Promise.resolve() : next(document);
  const clientOptions: LanguageClientOptions = {
    // The client matches documents with VS Code's own matcher, which takes
    // the folder-relative patterns that the protocol's type does not name.
    documentSelector: selectorOf(folders) as unknown as DocumentSelector,
    workspaceFolder: folders[0]?.folder,
    initializationOptions: initializationOptions(),
    outputChannel: log,
    errorHandler: new RestartingErrorHandler(serverPath, log),
    initializationFailedHandler: (error) => {
      void vscode.window.showErrorMessage(`zpp: the language server ${serverPath} did not start: ${error}`);
      return false;
    },
    middleware: {
      didOpen: (document, next) => skipOutputs(document, next),
      didClose: (document, next) => skipOutputs(document, next),
    },
  };
  return new LanguageClient('zpp', 'zpp', serverOptions, clientOptions);
}
