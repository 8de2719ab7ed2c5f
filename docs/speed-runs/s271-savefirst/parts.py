import subprocess,sys,re
def load(f):
    out=subprocess.run(['callgrind_annotate','--inclusive=yes',f],capture_output=True,text=True).stdout
    inc={}
    for l in out.splitlines():
        m=re.match(r'\s*([\d,]+) \([^)]*\)\s+\S*?:(.*?) \[',l)
        if m: inc[m.group(2)]=inc.get(m.group(2),0)+int(m.group(1).replace(',',''))
    out=subprocess.run(['callgrind_annotate',f],capture_output=True,text=True).stdout
    ex={}
    for l in out.splitlines():
        m=re.match(r'\s*([\d,]+) \([^)]*\)\s+\S*?:(.*?) \[',l)
        if m: ex[m.group(2)]=ex.get(m.group(2),0)+int(m.group(1).replace(',',''))
    return inc,ex
def g(d,pat):
    return sum(v for k,v in d.items() if k.startswith(pat))
for f,n in zip(sys.argv[1::2],sys.argv[2::2]):
    n=int(n);inc,ex=load(f)
    tot=g(inc,'CDocument::HandleSave(')
    rows=[('whole save',tot),
     ('records written (WriteBack incl)',g(inc,'XBentoItemRecord::WriteBack()')),
     (' lib make MakeValue',g(inc,'(anonymous namespace)::MakeValue')),
     (' lib write cm::WriteData',g(inc,'cm::WriteData(')),
     (' lib CMNewFirstValue own',g(ex,'CMNewFirstValue')),
     (' item MakeItemValue own',g(ex,'CBentoContainer::MakeItemValue')),
     (' item WriteFirstValue own',g(ex,'XBentoItemRecord::WriteFirstValue')),
     (' item WriteBackData own',g(ex,'XBentoItemRecord::WriteBackData')),
     (' item WriteBack own',g(ex,'XBentoItemRecord::WriteBack()')),
     (' UnlistWork incl',g(inc,'CBentoContainer::UnlistWork')),
     ('walk steps CMStep',g(inc,'CMStepObjectWithUserData')),
     ('WriteBackPasses own',g(ex,'CBentoContainer::WriteBackPasses')),
     ('ListedRecordsPass own',g(ex,'bool CBentoContainer::ListedRecordsPass')),
     ('DropUnmarked',g(inc,'CBentoContainer::DropUnmarkedClusters')),
     ('UnlistMarked incl',g(inc,'CBentoContainer::UnlistMarkedCluster')),
     ('CloseHoles',g(inc,'CBentoContainer::CloseHoles')),
     ('cluster writer XClusterExtension::WriteBack',g(inc,'XClusterExtension::WriteBack')),
     ('commit cm::Commit',g(inc,'cm::Commit(')),
     ('stamp WriteDocuVersion',g(inc,'WriteDocuVersion')),
     ('WriteBackRecords',g(inc,'CBentoContainer::WriteBackRecords')),
     ('Save',g(inc,'CBentoContainer::Save()')),
    ]
    print(f, n)
    for name,v in rows: print(f'  {name:45s} {v:>12,} {v/n:9.1f}')
