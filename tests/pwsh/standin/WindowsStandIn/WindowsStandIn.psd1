@{
    RootModule        = 'WindowsStandIn.psm1'
    ModuleVersion     = '1.0.0'
    GUID              = '6f1c3e52-8d0b-4a57-9a43-2f7d51c0b6a1'
    Description       = 'Storage, CIM and Defender cmdlets answering from a recorded machine description (tests only).'
    PowerShellVersion = '5.1'
    FunctionsToExport = @(
        'Get-Disk', 'Get-Partition', 'Get-Volume', 'Get-CimInstance', 'Get-PSDrive',
        'Set-Disk', 'Set-Partition', 'Add-PartitionAccessPath',
        'Get-PhysicalDisk', 'Get-StorageReliabilityCounter',
        'Start-MpScan', 'Get-MpThreatDetection', 'Get-MpThreat', 'Get-MpComputerStatus',
        'Start-Process'
    )
    CmdletsToExport   = @()
    VariablesToExport = @()
    AliasesToExport   = @()
}
