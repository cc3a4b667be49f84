<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CaptureDialog</name>
    <message>
        <source>Capture from another instrument</source>
        <translation>从其他仪器采集</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>奇校验</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>偶校验</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>标记校验</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>空格校验</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>none (until Cancel)</source>
        <translation>无（直到取消）</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>校验</translation>
    </message>
    <message>
        <source>Data bits</source>
        <translation>数据位</translation>
    </message>
    <message>
        <source>Idle time-out</source>
        <translation>空闲超时</translation>
    </message>
    <message>
        <source>Output file</source>
        <translation>输出文件</translation>
    </message>
    <message>
        <source>Set the instrument to send its file, then press Start.</source>
        <translation>请让仪器发送其文件，然后按“开始”。</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Any file(*)|*</source>
        <translation>所有文件(*)|*</translation>
    </message>
    <message>
        <source>No serial port is selected.</source>
        <translation>没有选择串口。</translation>
    </message>
    <message>
        <source>Choose the file the capture writes.</source>
        <translation>请选择采集要写入的文件。</translation>
    </message>
    <message>
        <source>Cannot create file </source>
        <translation>无法创建文件 </translation>
    </message>
    <message>
        <source>Message</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Waiting for the instrument on %1...</source>
        <translation>正在 %1 上等待仪器...</translation>
    </message>
    <message>
        <source>Received: %1 bytes</source>
        <translation>已接收：%1 字节</translation>
    </message>
    <message>
        <source>The line failed (%1).</source>
        <translation>线路出错（%1）。</translation>
    </message>
    <message>
        <source>Nothing came from the instrument for the idle time; %1 was left unchanged.</source>
        <translation>空闲时间内仪器没有发送任何数据；%1 保持不变。</translation>
    </message>
    <message>
        <source>Nothing received; %1 was left unchanged.</source>
        <translation>没有接收到数据；%1 保持不变。</translation>
    </message>
    <message>
        <source>
The %1 bytes received are kept in %2; tslink-cli recover writes them to another file.</source>
        <translation>
已接收的 %1 字节保存在 %2 中；tslink-cli recover 可将其写入另一个文件。</translation>
    </message>
    <message>
        <source>Received: %1 bytes, %2</source>
        <translation>已接收：%1 字节，%2</translation>
    </message>
    <message>
        <source>Received: %1 bytes, in no format tslink reads by its content (tried %2)</source>
        <translation>已接收：%1 字节，其内容不是 tslink 能识别的格式（已尝试 %2）</translation>
    </message>
    <message>
        <source>Written to %1</source>
        <translation>已写入 %1</translation>
    </message>
    <message>
        <source>Warning: the capture kept no journal: %1</source>
        <translation>警告：本次采集没有保存日志：%1</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>警告：%1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>Formats</name>
    <message>
        <source>Topcon GTS-700/600/800 Coords(*.pts)</source>
        <translation>拓普康 GTS-700/600/800 坐标(*.pts)</translation>
    </message>
    <message>
        <source>CSV File(comma separated)(*.CSV)</source>
        <translation>CSV 文件（逗号分隔）(*.CSV)</translation>
    </message>
    <message>
        <source>AutoCAD DXF File(*.DXF)</source>
        <translation>AutoCAD DXF 文件(*.DXF)</translation>
    </message>
    <message>
        <source>CSV File with header PT,CODE,N,E,Z(*.csv)</source>
        <translation>带表头 PT,CODE,N,E,Z 的 CSV 文件(*.csv)</translation>
    </message>
</context>
<context>
    <name>GisCrsDialog</name>
    <message>
        <source>Export %1: coordinate system</source>
        <translation>导出 %1：坐标系</translation>
    </message>
    <message>
        <source>Import %1: coordinate system</source>
        <translation>导入 %1：坐标系</translation>
    </message>
    <message>
        <source>The job&apos;s coordinates are in:</source>
        <translation>作业坐标所在的坐标系：</translation>
    </message>
    <message>
        <source>Write the points into the job in:</source>
        <translation>点写入作业时采用的坐标系：</translation>
    </message>
    <message>
        <source>Search by name or EPSG code, or type a PROJ string or WKT</source>
        <translation>按名称或 EPSG 代码搜索，或输入 PROJ 字符串或 WKT</translation>
    </message>
    <message>
        <source>Keep the file&apos;s own coordinate system</source>
        <translation>保留文件自身的坐标系</translation>
    </message>
    <message>
        <source>local: site coordinates, no coordinate system</source>
        <translation>本地：施工坐标，无坐标系</translation>
    </message>
    <message>
        <source>(the first layer holding points)</source>
        <translation>（第一个含点的图层）</translation>
    </message>
    <message>
        <source>Layer:</source>
        <translation>图层：</translation>
    </message>
    <message>
        <source>The points keep the file&apos;s coordinates.</source>
        <translation>点保留文件中的坐标。</translation>
    </message>
    <message>
        <source>Choose a coordinate system.</source>
        <translation>请选择坐标系。</translation>
    </message>
    <message>
        <source>This format holds WGS 84 longitudes and latitudes: choose the system the job&apos;s coordinates are in.</source>
        <translation>此格式保存 WGS 84 经纬度：请选择作业坐标所在的坐标系。</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>不限时</translation>
    </message>
    <message>
        <source>A damaged file can keep the reader busy for ever: it is stopped after this time</source>
        <translation>损坏的文件可能使读取程序永远运行：超过此时间即停止读取</translation>
    </message>
    <message>
        <source>Stop reading after:</source>
        <translation>读取时限：</translation>
    </message>
</context>
<context>
    <name>GisReadProgress</name>
    <message>
        <source>Reading %1 ...</source>
        <translation>正在读取 %1 ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
</context>
<context>
    <name>JobUndoCommand</name>
    <message>
        <source>Edit %1 of row %2</source>
        <translation>编辑第 %2 行的 %1</translation>
    </message>
    <message>
        <source>Erase row %1</source>
        <translation>删除第 %1 行</translation>
    </message>
    <message>
        <source>Update %1 records</source>
        <translation>整理 %1 条记录</translation>
    </message>
    <message>
        <source>Clear %1 records</source>
        <translation>清空 %1 条记录</translation>
    </message>
    <message>
        <source>Import %1 records</source>
        <translation>导入 %1 条记录</translation>
    </message>
    <message>
        <source>Compute coordinates: %1 points</source>
        <translation>计算坐标：%1 个点</translation>
    </message>
    <message>
        <source>Download %1 measurement records</source>
        <translation>下载 %1 条测量记录</translation>
    </message>
    <message>
        <source>Download %1 records</source>
        <translation>下载 %1 条记录</translation>
    </message>
    <message>
        <source>Download %1 lines</source>
        <translation>下载 %1 行</translation>
    </message>
</context>
<context>
    <name>PlanCanvas</name>
    <message>
        <source>No complete records</source>
        <translation>没有完整的记录</translation>
    </message>
</context>
<context>
    <name>PlanView</name>
    <message>
        <source>Plan view</source>
        <translation>平面图</translation>
    </message>
    <message>
        <source>Zoom to fit</source>
        <translation>全图显示</translation>
    </message>
    <message>
        <source>Save picture...</source>
        <translation>保存图片...</translation>
    </message>
    <message>
        <source>N: </source>
        <translation>N：</translation>
    </message>
    <message>
        <source>   E: </source>
        <translation>   E：</translation>
    </message>
    <message>
        <source>Points: </source>
        <translation>点数：</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>PNG image(*.png)|*.png|PDF document(*.pdf)|*.pdf</source>
        <translation>PNG 图像(*.png)|*.png|PDF 文档(*.pdf)|*.pdf</translation>
    </message>
    <message>
        <source>Cannot create file </source>
        <translation>无法创建文件 </translation>
    </message>
</context>
<context>
    <name>PlanViewMenu</name>
    <message>
        <source>&amp;View</source>
        <translation>视图(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Plan view</source>
        <translation>平面图(&amp;P)</translation>
    </message>
</context>
<context>
    <name>RecoverDialog</name>
    <message>
        <source>Recover download</source>
        <translation>恢复下载</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>开始时间</translation>
    </message>
    <message>
        <source>Records</source>
        <translation>记录数</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>结束情况</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>(the window&apos;s job)</source>
        <translation>（窗口中的作业）</translation>
    </message>
    <message>
        <source>cannot be read: </source>
        <translation>无法读取：</translation>
    </message>
    <message>
        <source>There is no download journal in %1.</source>
        <translation>%1 中没有下载日志。</translation>
    </message>
    <message>
        <source>Every download keeps its records in a journal in %1 as they come. Choose one to make its job again, as the download made it.</source>
        <translation>每次下载都会把收到的记录随时保存在 %1 中的日志里。选择一个日志，即可按当时下载的结果重新生成作业。</translation>
    </message>
    <message>
        <source>captured bytes</source>
        <translation>原始字节</translation>
    </message>
    <message>
        <source>coordinates</source>
        <translation>坐标</translation>
    </message>
    <message>
        <source>raw measurements</source>
        <translation>原始测量数据</translation>
    </message>
    <message>
        <source>observations</source>
        <translation>观测数据</translation>
    </message>
    <message>
        <source>cut off</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>finished</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>idle-timeout</source>
        <translation>空闲超时</translation>
    </message>
    <message>
        <source>line-error</source>
        <translation>线路错误</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>TS Link</source>
        <translation>全站仪通讯</translation>
    </message>
    <message>
        <source>Total Station Data Transfer</source>
        <translation>全站仪数据传输</translation>
    </message>
    <message>
        <source>Version 2.3</source>
        <translation>版本 2.3</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Warnning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Importing Error！</source>
        <translation>导入出错！</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>The instrument sent %1 points; the table holds %2, so the job has the first %2.</source>
        <translation>仪器发送了 %1 个点；记录表最多容纳 %2 个，作业中只有前 %2 个点。</translation>
    </message>
    <message>
        <source>
All %1 points are kept in the download journal
%2
(tslink-cli recover writes them to a file at any time).</source>
        <translation>
全部 %1 个点都保存在下载日志
%2
中（随时可用 tslink-cli recover 写入文件）。</translation>
    </message>
    <message>
        <source>

Save all %1 points to a file now?</source>
        <translation>

现在把全部 %1 个点保存到文件吗？</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Save all points</source>
        <translation>保存全部点</translation>
    </message>
    <message>
        <source>TS coord. data file(*.BDT)|*.BDT</source>
        <translation>全站仪坐标数据文件(*.BDT)|*.BDT</translation>
    </message>
    <message>
        <source>Cannot create file </source>
        <translation>无法创建文件 </translation>
    </message>
    <message>
        <source>Cannot open file </source>
        <translation>无法打开文件 </translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>总数:</translation>
    </message>
    <message>
        <source>Row:</source>
        <translation>行:</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新建(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>打开(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save &amp;as...</source>
        <translation>另存为(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>打印(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation>导入(&amp;I)...</translation>
    </message>
    <message>
        <source>&amp;Export...</source>
        <translation>导出(&amp;E)...</translation>
    </message>
    <message>
        <source>&amp;Recover download...</source>
        <translation>恢复下载(&amp;R)...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Record</source>
        <translation>记录(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>整理(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Erase</source>
        <translation>删除(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>清空(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Communication</source>
        <translation>通讯(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Download...</source>
        <translation>下载(&amp;D)...</translation>
    </message>
    <message>
        <source>&amp;Upload...</source>
        <translation>上传(&amp;U)...</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>工具(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Define Export Format...</source>
        <translation>定义导出格式(&amp;D)...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About Software...</source>
        <translation>关于本软件(&amp;A)...</translation>
    </message>
    <message>
        <source>New|Creat a new job file</source>
        <translation>新建|新建作业文件</translation>
    </message>
    <message>
        <source>Save|Save the active job file</source>
        <translation>保存|保存当前作业文件</translation>
    </message>
    <message>
        <source>Open|Open an existing job file</source>
        <translation>打开|打开已有的作业文件</translation>
    </message>
    <message>
        <source>Print|Print the active job file</source>
        <translation>打印|打印当前作业文件</translation>
    </message>
    <message>
        <source>Update|Update the record table</source>
        <translation>整理|整理记录表</translation>
    </message>
    <message>
        <source>Erase|Erase a record</source>
        <translation>删除|删除一条记录</translation>
    </message>
    <message>
        <source>Clear|Clear all records</source>
        <translation>清空|清空全部记录</translation>
    </message>
    <message>
        <source>Find|Find  record acording the name entered </source>
        <translation>查找|按输入的点名查找记录</translation>
    </message>
    <message>
        <source>Download|Download  data from total station</source>
        <translation>下载|从全站仪下载数据</translation>
    </message>
    <message>
        <source>Upload|Upload data to total stations</source>
        <translation>上传|向全站仪上传数据</translation>
    </message>
    <message>
        <source>Loading records...</source>
        <translation>正在载入记录...</translation>
    </message>
    <message>
        <source>Processing records...</source>
        <translation>正在处理记录...</translation>
    </message>
    <message>
        <source>--TS Coord. data file</source>
        <translation>--全站仪坐标数据文件</translation>
    </message>
    <message>
        <source>--TS Meas. Data File</source>
        <translation>--全站仪测量数据文件</translation>
    </message>
    <message>
        <source>The pasted text holds characters that code page 936 cannot hold.
The cell keeps its text.</source>
        <translation>粘贴的文字含有 GBK（代码页 936）无法表示的字符。
单元格内容保持不变。</translation>
    </message>
    <message>
        <source>N, E and Z take numbers only.
The cell keeps its text.</source>
        <translation>N、E、Z 只能输入数字。
单元格内容保持不变。</translation>
    </message>
    <message>
        <source>%1 holds at most 8 bytes; with the pasted text it would take %2 bytes in code page 936 (a Chinese character takes 2).
The cell keeps its text.</source>
        <translation>%1 最多 8 个字节；粘贴后按 GBK（代码页 936）将占 %2 个字节（一个汉字占 2 个字节）。
单元格内容保持不变。</translation>
    </message>
    <message>
        <source>&amp;Undo </source>
        <translation>撤销(&amp;U) </translation>
    </message>
    <message>
        <source>&amp;Redo </source>
        <translation>重做(&amp;R) </translation>
    </message>
    <message>
        <source>The document has been changed.
Do you want to save the changes？</source>
        <translation>文档已修改。
是否保存修改？</translation>
    </message>
    <message>
        <source>Total:0</source>
        <translation>总数:0</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>Printing failed: the print job could not start.</source>
        <translation>打印失败：无法开始打印作业。</translation>
    </message>
    <message>
        <source>Do you really want to delete this record?</source>
        <translation>确实要删除这条记录吗？</translation>
    </message>
    <message>
        <source>No matched record found.</source>
        <translation>没有找到匹配的记录。</translation>
    </message>
    <message>
        <source>Over range！
Please input again.</source>
        <translation>超出范围！
请重新输入。</translation>
    </message>
    <message>
        <source>%1 cut to 7 bytes: the 8th byte began a double-byte character.</source>
        <translation>%1 已截为 7 个字节：第 8 个字节是一个双字节字符的开头。</translation>
    </message>
    <message>
        <source>TS coord. data file(*.BDT)|*.BDT|TS Meas. Data File(*.TSM)|*.TSM|Text(*.TXT)|*.TXT</source>
        <translation>全站仪坐标数据文件(*.BDT)|*.BDT|全站仪测量数据文件(*.TSM)|*.TSM|文本(*.TXT)|*.TXT</translation>
    </message>
    <message>
        <source>TS coord. data file(*.BDT)|*.BDT|Text(*.TXT)|*.TXT</source>
        <translation>全站仪坐标数据文件(*.BDT)|*.BDT|文本(*.TXT)|*.TXT</translation>
    </message>
    <message>
        <source>Text file(*.TXT)|*.TXT</source>
        <translation>文本文件(*.TXT)|*.TXT</translation>
    </message>
    <message>
        <source>TS Meas. Data File(*.TSM)|*.TSM|Text file(*.TXT)|*.TXT</source>
        <translation>全站仪测量数据文件(*.TSM)|*.TSM|文本文件(*.TXT)|*.TXT</translation>
    </message>
    <message>
        <source>The file holds more than 15999 records; only the first 15999 were loaded.</source>
        <translation>文件中的记录超过 15999 条；只载入了前 15999 条。</translation>
    </message>
    <message>
        <source>
Left out, not read: line 16000 to the end of the file, %1 of its %2 bytes.</source>
        <translation>
未读入：第 16000 行至文件末尾，共 %2 字节中的 %1 字节。</translation>
    </message>
    <message>
        <source>The file is not a valid measurement file.</source>
        <translation>该文件不是有效的测量数据文件。</translation>
    </message>
    <message>
        <source>Printing failed: cannot begin a new page.</source>
        <translation>打印失败：无法开始新的一页。</translation>
    </message>
    <message>
        <source>Compute coordinates</source>
        <translation>计算坐标</translation>
    </message>
    <message>
        <source>&amp;Compute coordinates</source>
        <translation>计算坐标(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Draw lines from field codes (DXF, GIS)</source>
        <translation>按编码绘制连线(DXF、GIS)(&amp;D)</translation>
    </message>
    <message>
        <source>Cannot recover the download: </source>
        <translation>无法恢复下载：</translation>
    </message>
    <message>
        <source>Code Table for Lines</source>
        <translation>连线编码表</translation>
    </message>
    <message>
        <source>Code table code,layer,line(*.csv)|*.csv</source>
        <translation>编码表 code,layer,line(*.csv)|*.csv</translation>
    </message>
    <message>
        <source>Code &amp;Table for Lines...</source>
        <translation>连线编码表(&amp;T)...</translation>
    </message>
    <message>
        <source>What each column holds, in the file&apos;s order
(PT, N, E, Z, CODE; - for a column to leave out):</source>
        <translation>各列依文件顺序的内容
（PT、N、E、Z、CODE；不导入的列填 -）：</translation>
    </message>
    <message>
        <source>CSV File, columns chosen(*.CSV)</source>
        <translation>CSV 文件，自选各列(*.CSV)</translation>
    </message>
    <message>
        <source>Is X the north (N) column?
Yes: X is north and Y east.
No: X is east and Y north.</source>
        <translation>X 列是北坐标 (N) 吗？
是：X 为北坐标，Y 为东坐标。
否：X 为东坐标，Y 为北坐标。</translation>
    </message>
    <message>
        <source>%1
was changed by another program since you opened it.

Save over it and lose those changes?</source>
        <translation>%1
在您打开后已被其他程序修改。

仍要覆盖保存并丢弃那些修改吗？</translation>
    </message>
    <message>
        <source>%1 field file</source>
        <translation>%1 外业文件</translation>
    </message>
    <message>
        <source>Capture from another instrument</source>
        <translation>从其他仪器采集</translation>
    </message>
    <message>
        <source>Open %1 now?</source>
        <translation>现在打开 %1 吗？</translation>
    </message>
    <message>
        <source>Compute coordinates works on a measurement job (*.TSM) or another instrument&apos;s field file: open or download one first.</source>
        <translation>计算坐标适用于测量文件 (*.TSM) 或其他仪器的外业文件：请先打开或下载一个。</translation>
    </message>
    <message>
        <source>&amp;Capture from another instrument...</source>
        <translation>从其他仪器采集(&amp;C)...</translation>
    </message>
    <message>
        <source>Any file(*)|*</source>
        <translation>所有文件(*)|*</translation>
    </message>
    <message>
        <source>Recover download</source>
        <translation>恢复下载</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Transfer data</source>
        <translation>数据传输</translation>
    </message>
    <message>
        <source>Transferred:</source>
        <translation>已传输:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>提示</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Comm.Setting</source>
        <translation>通讯设置</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Coord.Unit</source>
        <translation>坐标单位</translation>
    </message>
    <message>
        <source>Meter</source>
        <translation>米</translation>
    </message>
    <message>
        <source>Feet(Intl.)</source>
        <translation>国际英尺</translation>
    </message>
    <message>
        <source>Feet(US.)</source>
        <translation>美制英尺</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Failed to load settings
</source>
        <translation>读取设置失败
</translation>
    </message>
    <message>
        <source>Convert coord.unit from</source>
        <translation>坐标单位换算自</translation>
    </message>
    <message>
        <source>Convert coord.unit to</source>
        <translation>坐标单位换算为</translation>
    </message>
    <message>
        <source>No serial port is selected.</source>
        <translation>没有选择串口。</translation>
    </message>
    <message>
        <source>Failed to store settings
</source>
        <translation>保存设置失败
</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>Pt</source>
        <translation>点名</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>编码</translation>
    </message>
    <message>
        <source>Define export format</source>
        <translation>定义导出格式</translation>
    </message>
    <message>
        <source>Define fomat</source>
        <translation>定义格式</translation>
    </message>
    <message>
        <source>Field%1</source>
        <translation>字段%1</translation>
    </message>
    <message>
        <source>Format title</source>
        <translation>格式名称</translation>
    </message>
    <message>
        <source>File extension</source>
        <translation>文件扩展名</translation>
    </message>
    <message>
        <source>Add sequence number</source>
        <translation>添加序号</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Unexpected error</source>
        <translation>意外错误</translation>
    </message>
</context>
</TS>
