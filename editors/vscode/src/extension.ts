// The extension's entry. On activation it looks for the workspace folders
// where zpp is used (scope.ts); with none it starts nothing and shows
// nothing, and starts the server later only when a zpp_flags.txt or
// zpp_commands.json appears. A change of the zpp settings restarts the
// server with them.
import * as vscode from 'vscode';
import type { LanguageClient } from 'vscode-languageclient/node';
import { outputScheme, OutputView } from './outputView';
import { findZppFolders, selectorOf, watchRunFiles } from './scope';
import { bundledServerPath, createClient, makeExecutable, serverPath, unusableBecause } from './server';
import { RunStatus } from './statusBar';

let client: LanguageClient | undefined;
let selector: vscode.DocumentFilter[] = [];
let log: vscode.OutputChannel;
let view: OutputView;
let status: RunStatus;

async function startServer(context: vscode.ExtensionContext): Promise<void> {
  const folders = await findZppFolders();
  if (folders.length === 0) return;
  const program = serverPath(context);
  if (program === bundledServerPath(context)) makeExecutable(program);
  const unusable = unusableBecause(program);
  if (unusable) {
    log.appendLine(`zpp-lsp ${program} ${unusable}`);
    void vscode.window.showErrorMessage(`zpp: cannot start the language server: ${program} ${unusable}`);
    return;
  }
  selector = selectorOf(folders);
  const started = createClient(program, folders, log);
  started.onNotification('zpp/outputChanged', (params: { textDocument: { uri: string } }) =>
    view.outputChanged(params.textDocument.uri));
  try {
    await started.start();
  } catch (error) {
    log.appendLine(`zpp-lsp ${program} did not start: ${error}`);
    void vscode.window.showErrorMessage(`zpp: the language server ${program} did not start: ${error}`);
    return;
  }
  log.appendLine(`started zpp-lsp ${program} for ${folders.map((zpp) => zpp.folder.uri.fsPath).join(', ')}`);
  client = started;
  await vscode.commands.executeCommand('setContext', 'zpp.active', true);
  view.refreshAll();
  void status.update(client, selector, vscode.window.activeTextEditor);
}

async function stopServer(): Promise<void> {
  const stopping = client;
  client = undefined;
  selector = [];
  status.update(undefined, selector, undefined);
  await vscode.commands.executeCommand('setContext', 'zpp.active', false);
  if (stopping) {
    try {
      await stopping.stop();
    } catch (error) {
      log.appendLine(`zpp-lsp did not stop cleanly: ${error}`);
    }
  }
}

async function restartServer(context: vscode.ExtensionContext): Promise<void> {
  await stopServer();
  await startServer(context);
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  log = vscode.window.createOutputChannel('zpp');
  view = new OutputView(() => client);
  status = new RunStatus();
  const runFiles = watchRunFiles();
  const startIfNone = () => (client ? undefined : startServer(context));
  context.subscriptions.push(
    log, status, runFiles,
    vscode.workspace.registerTextDocumentContentProvider(outputScheme, view),
    vscode.languages.registerDefinitionProvider({ scheme: outputScheme }, view),
    runFiles.onDidCreate(startIfNone),
    vscode.workspace.onDidChangeWorkspaceFolders(() => restartServer(context)),
    vscode.workspace.onDidChangeConfiguration((change) => {
      if (change.affectsConfiguration('zpp')) void restartServer(context);
    }),
    vscode.window.onDidChangeActiveTextEditor((editor) => status.update(client, selector, editor)),
    vscode.commands.registerCommand('zpp.showOutput', async () => {
      const editor = vscode.window.activeTextEditor;
      if (!client || !editor || vscode.languages.match(selector, editor.document) === 0) {
        void vscode.window.showInformationMessage('zpp: the active editor holds no zpp source');
        return;
      }
      await view.show(editor.document);
    }),
    vscode.commands.registerCommand('zpp.goToSource', async () => {
      const editor = vscode.window.activeTextEditor;
      if (editor?.document.uri.scheme === outputScheme) await view.goToSource(editor);
    }),
    vscode.commands.registerCommand('zpp.restartServer', () => restartServer(context)),
    vscode.commands.registerCommand('zpp.showLog', () => log.show()),
  );
  await startServer(context);
}

export async function deactivate(): Promise<void> {
  await stopServer();
}
