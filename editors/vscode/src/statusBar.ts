// The status bar item on zpp sources: the run the server chose (zpp/run),
// its directory and -I list, with where they came from in the tooltip, so
// that a wrong context is seen at a glance. Clicking it shows the output.
import * as path from 'path';
import * as vscode from 'vscode';
import type { LanguageClient } from 'vscode-languageclient/node';

interface RunAnswer {
  directory: string;
  includeDirs: string[];
  documentName: string;
  origin: string;
  originFile?: string;
}

export class RunStatus implements vscode.Disposable {
  private readonly item = vscode.window.createStatusBarItem(vscode.StatusBarAlignment.Left, 10);

  constructor() {
    this.item.command = 'zpp.showOutput';
    this.item.name = 'zpp run';
  }

  async update(client: LanguageClient | undefined, selector: vscode.DocumentFilter[], editor: vscode.TextEditor | undefined) {
    const document = editor?.document;
    if (!client || !document || vscode.languages.match(selector, document) === 0) {
      this.item.hide();
      return;
    }
    try {
      const run = await client.sendRequest<RunAnswer>('zpp/run', {
        textDocument: { uri: client.code2ProtocolConverter.asUri(document.uri) },
      });
      if (vscode.window.activeTextEditor?.document !== document) return; // another editor came meanwhile
      const includes = run.includeDirs.map((dir) => `-I${dir}`).join(' ');
      this.item.text = `zpp: ${path.basename(run.directory) || run.directory}${includes ? ' ' + includes : ''}`;
      const from = run.originFile ? `${run.origin} (${run.originFile})` : run.origin;
      this.item.tooltip = `zpp runs ${[...run.includeDirs.map((dir) => `-I${dir}`), run.documentName].join(' ')}\n` +
        `in ${run.directory}\nfrom ${from}`;
      this.item.show();
    } catch {
      this.item.hide();
    }
  }

  dispose(): void {
    this.item.dispose();
  }
}
